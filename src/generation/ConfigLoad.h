#pragma once

#include "AiConfig.h"

#include <QJsonObject>

namespace ConfigLoad {

/// The configuration a stored record gives: the defaults overlaid by `stored`, its channels
/// normalised (a record from the single-endpoint versions gets one channel "default" holding
/// its models), the defaults and model lists resolved against the channels, and every
/// missing or malformed field repaired. Fields it does not know are carried unchanged.
AiConfig fromStored(const QJsonObject &stored);

} // namespace ConfigLoad
