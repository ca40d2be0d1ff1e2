// form.h: the rows of the form itself (form.cpp).
#pragma once

#include "property_table.h"

namespace vk::host::controls {

[[nodiscard]] const ClassDef& FormClass();

}  // namespace vk::host::controls
