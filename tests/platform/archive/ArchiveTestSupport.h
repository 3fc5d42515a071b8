/*
 * Supplies what the archive tests share: folder snapshots, running outside programs, small SQLite
 * stores, and a Python script that builds valid or damaged ZIP files. A test typically makes a
 * store, takes a snapshot with hashTree(), builds a board by handing a JSON plan to the script
 * through runProgram(), and compares snapshots after the call under test. SQLite results come back
 * as plain strings, errors included, so a failed comparison shows its cause. Stores returned open
 * belong to the caller, who must close them.
 */
#pragma once

#include "support/TempDir.h"

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QMap>
#include <QProcess>

#include <sqlite3.h>

namespace quorvane::test {

// Every file under a folder (hidden ones and links included) by relative
// path, with a hash of its bytes or its link target.
inline QMap<QString, QByteArray> hashTree(const QString& root)
{
    QMap<QString, QByteArray> out;
    // System also lists broken links and special files. Links are not followed, so a link to a
    // folder is one entry and its target is not walked.
    QDirIterator it(root, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QFileInfo info = it.fileInfo();
        const QString relative = QDir(root).relativeFilePath(path);
        // The link test comes before isDir(), which looks through links and would record a link to
        // a folder as a plain folder.
        if (info.isSymLink())
            out.insert(relative, "link:" + info.symLinkTarget().toUtf8());
        else if (info.isDir())
            out.insert(relative, "folder");
        else
            out.insert(relative, QCryptographicHash::hash(readFileBytes(path), QCryptographicHash::Sha256).toHex());
    }
    return out;
}

// Runs a program; returns its exit code (-1 when it did not run) and output.
inline int runProgram(const QString& program, const QStringList& arguments, QByteArray* output = nullptr,
                      const QString& workingFolder = {})
{
    QProcess process;
    // Error output is merged in, so a failing script's traceback reaches the test message.
    process.setProcessChannelMode(QProcess::MergedChannels);
    if (!workingFolder.isEmpty())
        process.setWorkingDirectory(workingFolder);
    process.start(program, arguments);
    // False covers a program that could not start as well as one still running after 120 seconds.
    // In both cases output is left untouched.
    if (!process.waitForFinished(120000))
        return -1;
    if (output)
        *output = process.readAll();
    // A crash has no meaningful exit code, so it also becomes -1 and cannot pass for success.
    return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
}

// A small SQLite store in WAL mode holding `rows` rows, the way a live board
// store looks: the caller may keep `keepOpen` to hold a live connection.
inline sqlite3* makeSqliteStore(const QString& path, int rows, const QString& tag, qint32 applicationID = 0x51564231)
{
    // SQLite creates the file but not its folder.
    QDir().mkpath(QFileInfo(path).absolutePath());
    sqlite3* db = nullptr;
    sqlite3_open_v2(path.toUtf8().constData(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    // With automatic checkpoints off, committed rows stay in the -wal file while the connection is
    // open, so a plain copy of the main file would miss them.
    const QString sql = QStringLiteral("PRAGMA journal_mode=WAL; PRAGMA wal_autocheckpoint=0; "
                                       "PRAGMA application_id=%1; CREATE TABLE IF NOT EXISTS t(v TEXT);")
                            .arg(applicationID);
    sqlite3_exec(db, sql.toUtf8().constData(), nullptr, nullptr, nullptr);
    // One transaction for the inserts makes them a single commit and avoids a sync per row.
    sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
    for (int i = 0; i < rows; ++i) {
        // The tag goes into the SQL as it is, so it must not contain a single quote.
        const QByteArray insert = QStringLiteral("INSERT INTO t VALUES('%1-%2')").arg(tag).arg(i).toUtf8();
        sqlite3_exec(db, insert.constData(), nullptr, nullptr, nullptr);
    }
    sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
    // The caller owns the connection. Closing the last one checkpoints the log and removes the
    // -wal file, which changes the folder on disk.
    return db;
}

// Gives the first column of every row as text. A failure comes back as one "<...>" string, which
// cannot equal a normal expected value.
inline QStringList sqliteColumn(const QString& path, const QString& query)
{
    QStringList out;
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(path.toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
        // SQLite usually hands out a handle even when opening fails, and it has to be closed too.
        sqlite3_close_v2(db);
        return {QStringLiteral("<cannot open>")};
    }
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(db, query.toUtf8().constData(), -1, &statement, nullptr) == SQLITE_OK) {
        while (sqlite3_step(statement) == SQLITE_ROW) {
            const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement, 0));
            // SQL NULL yields a null pointer and is returned as an empty string.
            out << QString::fromUtf8(text ? text : "");
        }
    } else {
        out << QStringLiteral("<error: %1>").arg(QString::fromUtf8(sqlite3_errmsg(db)));
    }
    // Finalizing a null statement after a failed prepare does nothing, so both paths end here.
    sqlite3_finalize(statement);
    sqlite3_close_v2(db);
    return out;
}

// Writes a ZIP with Python's zipfile from a list of (name, data) pairs and a
// list of patch operations on the finished bytes; the script is the single
// place that knows the ZIP header layout.
inline QString kHostileZipScript()
{
    // Takes the JSON plan and the output path as arguments. A patch applies to every header whose
    // name matches its entry; size, crc and encrypt change the local and the central header alike,
    // so the two still agree. The localname patch touches only the local header and needs a name
    // of the same byte length, or later offsets would shift. Truncating keeps the first half and
    // so loses the central directory at the end. Warnings are silenced because zipfile complains
    // about duplicate names, which one case wants.
    return QStringLiteral(R"PY(
import sys, json, zipfile, struct, io
plan = json.loads(sys.argv[1])
out = sys.argv[2]
buf = io.BytesIO()
method = {'store': zipfile.ZIP_STORED, 'deflate': zipfile.ZIP_DEFLATED, 'bzip2': zipfile.ZIP_BZIP2}
import warnings; warnings.simplefilter('ignore')
with zipfile.ZipFile(buf, 'w') as z:
    for e in plan['entries']:
        info = zipfile.ZipInfo(e['name'])
        info.compress_type = method[e.get('method', 'store')]
        if 'mode' in e:
            info.create_system = 3
            info.external_attr = int(e['mode'], 8) << 16
        z.writestr(info, bytes.fromhex(e.get('hex', '')) if 'hex' in e else e.get('text', '').encode() * e.get('repeat', 1))
data = bytearray(buf.getvalue())
def headers():
    i = 0
    while True:
        i = data.find(b'PK', i)
        if i < 0: return
        sig = bytes(data[i:i+4])
        if sig == b'PK\x03\x04': yield ('local', i)
        elif sig == b'PK\x01\x02': yield ('central', i)
        i += 4
for p in plan.get('patches', []):
    for kind, at in list(headers()):
        nameoff, nlen = (at + 30, struct.unpack('<H', data[at+26:at+28])[0]) if kind == 'local' else (at + 46, struct.unpack('<H', data[at+28:at+30])[0])
        name = bytes(data[nameoff:nameoff+nlen]).decode('utf-8', 'replace')
        if name != p['entry']: continue
        if p['op'] == 'size':
            data[at + (22 if kind == 'local' else 24): at + (26 if kind == 'local' else 28)] = struct.pack('<I', p['value'])
        elif p['op'] == 'crc':
            o = at + (14 if kind == 'local' else 16)
            data[o] ^= 0xff
        elif p['op'] == 'encrypt':
            o = at + (6 if kind == 'local' else 8)
            data[o] |= 1
        elif p['op'] == 'localname' and kind == 'local':
            new = p['value'].encode()
            data[nameoff:nameoff+nlen] = new
if plan.get('truncate'):
    data = data[:len(data) // 2]
open(out, 'wb').write(data)
)PY");
}

} // namespace quorvane::test
