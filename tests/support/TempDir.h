#pragma once

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QString>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace quorvane::test {

// A fresh folder per test, removed afterwards.
class TempDirTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(m_dir.isValid()) << m_dir.errorString().toStdString(); }
    QString path(const QString& relative = {}) const
    {
        return relative.isEmpty() ? m_dir.path() : QDir(m_dir.path()).filePath(relative);
    }

private:
    QTemporaryDir m_dir;
};

// The folder of checked-in test files (tests/data).
inline QString testDataPath(const QString& relative)
{
    const QByteArray root = qgetenv("QUORVANE_TEST_DATA");
    return QDir(QString::fromLocal8Bit(root)).filePath(relative);
}

// The whole file, or empty bytes when it cannot be read.
inline QByteArray readFileBytes(const QString& filePath)
{
    QFile file(filePath);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Writes the whole file, making its folders first.
inline bool writeBytes(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

} // namespace quorvane::test
