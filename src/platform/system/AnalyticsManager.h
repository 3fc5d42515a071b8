#pragma once

#include <QString>

namespace quorvane {

class UsageSignals;

// The identifier the usage-signal client is configured with at launch.
namespace AnalyticsManager {

QString appID();
// Configures `signals` (the shared client when nullptr) with appID().
void configure(UsageSignals* usageSignals = nullptr);

} // namespace AnalyticsManager

} // namespace quorvane
