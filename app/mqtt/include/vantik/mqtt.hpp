// The broker client in one include: vantik on an MQTT broker, its settings,
// topics and discovery configs.
#pragma once

#include "vantik/mqtt/mqtt.h"
