#pragma once

#include <QDir>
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

} // namespace quorvane::test
