#pragma once

#include <QByteArray>

#include <cstddef>
#include <cstdint>

// Every target links FuzzSupport.cpp, which sets the process up as the
// application does (LLVMFuzzerInitialize) before the first input.
namespace quorvane::fuzz {

inline QByteArray bytesOf(const uint8_t* data, size_t size)
{
    return QByteArray(reinterpret_cast<const char*>(data), qsizetype(size));
}

} // namespace quorvane::fuzz
