/*
 * Hands one fixed identifier to the usage-signal client, either the one passed in or the shared
 * one.
 */
#include "platform/system/AnalyticsManager.h"

#include "platform/analytics/UsageSignals.h"

namespace quorvane::AnalyticsManager {

QString appID()
{
    return QStringLiteral("BF25A15E-7C3D-40B4-A554-E29254BF36E8");
}

void configure(UsageSignals* usageSignals)
{
    (usageSignals ? *usageSignals : UsageSignals::shared()).configure(appID());
}

} // namespace quorvane::AnalyticsManager
