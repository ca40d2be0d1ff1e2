// vkres.cpp: the code of the VKRES test module, which exists for its
// resources (the real resources/vantik.rc): an empty automatic data segment.
#include "vantik/modrt.h"

VK_EXPORT VKAUTODATA VkAutomaticData;
VKAUTODATA VkAutomaticData = {nullptr, 0, nullptr, 0};
