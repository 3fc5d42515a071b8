/*
 * Turns a service's job signal into a list that tests can count and read back.
 */
#pragma once

#include <QObject>
#include <QString>

#include <utility>
#include <vector>

namespace quorvane::test {

// Records the jobs a video service starts (key and time).
struct JobLog {
    std::vector<std::pair<QString, double>> jobs;
    template <typename Service, typename Signal>
    JobLog(Service* service, Signal signal)
    {
        // The lambda holds this, so the log must stay in place while the service can emit. Without
        // further arguments seconds stays 0.
        QObject::connect(service, signal, service, [this](const QString& key, auto... rest) {
            double seconds = 0;
            ((seconds = double(rest)), ...);
            jobs.emplace_back(key, seconds);
        });
    }
    int count() const { return int(jobs.size()); }
    double seconds(int i) const { return jobs.at(size_t(i)).second; }
};

} // namespace quorvane::test
