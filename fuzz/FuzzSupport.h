#pragma once

#include "media/images/ImageDecoding.h"

#include <QCoreApplication>
#include <QImageReader>

#include <cstdint>

namespace quorvane::fuzz {

// What the application sets up before it reads anything: a Qt application
// object and the image reader's allocation limit.
inline void setUpProcess()
{
    static int argc = 1;
    static char name[] = "quorvane-fuzz";
    static char* argv[] = {name, nullptr};
    static QCoreApplication application(argc, argv);
    QImageReader::setAllocationLimit(ImageDecoding::readerAllocationLimitMB);
}

inline QByteArray bytesOf(const uint8_t* data, size_t size)
{
    return QByteArray(reinterpret_cast<const char*>(data), qsizetype(size));
}

} // namespace quorvane::fuzz
