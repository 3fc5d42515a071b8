#pragma once

#include "import/FileImportLoading.h"

#include <QDir>
#include <QMutex>
#include <QMutexLocker>
#include <QStringList>
#include <QThread>

#include <vector>

namespace quorvane::test {

// Hears every flush of the media folder while it lives: which folder, whether
// on the main thread, and the files the folder held at that moment.
class MediaFlushRecorder {
public:
    struct Flush {
        QString folder;
        bool onMainThread = false;
        QStringList files;
    };

    MediaFlushRecorder()
    {
        QThread* const main = QThread::currentThread();
        FileImportLoading::setMediaFlushObserverForTesting([this, main](const QString& folder) {
            Flush flush{folder, QThread::currentThread() == main, QDir(folder).entryList(QDir::Files, QDir::Name)};
            QMutexLocker lock(&m_mutex);
            m_flushes.push_back(std::move(flush));
        });
    }
    ~MediaFlushRecorder() { FileImportLoading::setMediaFlushObserverForTesting({}); }
    MediaFlushRecorder(const MediaFlushRecorder&) = delete;
    MediaFlushRecorder& operator=(const MediaFlushRecorder&) = delete;

    std::vector<Flush> flushes() const
    {
        QMutexLocker lock(&m_mutex);
        return m_flushes;
    }

private:
    mutable QMutex m_mutex;
    std::vector<Flush> m_flushes;
};

} // namespace quorvane::test
