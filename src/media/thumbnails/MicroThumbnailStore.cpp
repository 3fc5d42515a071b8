/*
 * Keeps two tiny pictures per id, found only when the time and the crop match as well. An entry's
 * pixels lie either in images it owns, when just inserted, or in a read-only mapping of the
 * store's file. Writing takes a snapshot, lays out a new file from both kinds and maps it again;
 * adopting the result replaces owned images with mapped ones. A generation number, raised by each
 * change, keeps a finished write from overwriting entries that changed meanwhile. Pixels handed
 * out carry a shared reference to their memory, so they outlive the entry.
 */
#include "media/thumbnails/MicroThumbnailStore.h"

#include "platform/files/AtomicFileWrite.h"

#include <QFile>

#include <cmath>
#include <cstring>
#include <vector>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace quorvane {

// The file, read-only and shared by every picture handed out of it: it stays
// mapped while any of them lives, whatever replaced the file meanwhile.
struct MicroThumbnailStore::Mapping {
    const uchar* data = nullptr;
    qsizetype size = 0;
    Mapping(const uchar* d, qsizetype s) : data(d), size(s) {}
    // Runs when the last shared reference goes. Copying is disabled because a second copy would
    // unmap the same range again.
    ~Mapping() { munmap(const_cast<uchar*>(data), size_t(size)); }
    Mapping(const Mapping&) = delete;
    Mapping& operator=(const Mapping&) = delete;
};

namespace {

// Header: magic, version, entry count. Then one record per entry, then the
// 8-pixel pictures, then the 16-pixel ones, in record order.
constexpr char microMagic[8] = {'Q', 'O', 'R', 'M', 'I', 'C', 'R', 'O'};
constexpr quint32 microVersion = 2;
constexpr qsizetype microHeaderSize = 16;
// 16 + 8 + 16 + 2 + 2 + 1 + 3 + 8 bytes. Records are copied to and from the file as they lie in
// memory, so a changed field changes the format and needs a new version number.
constexpr qsizetype microRecordSize = 56;
// Index 0 is the larger picture and index 1 the smaller, in this and every other two-element array
// here.
constexpr std::array<int, 2> microSides = {MicroThumbnailStore::side, MicroThumbnailStore::smallSide};

struct MicroRecord {
    uchar id[16];
    qint64 seconds;
    qint32 crop[4];
    quint8 width[2];  // 16-pixel picture, 8-pixel picture
    quint8 height[2];
    quint8 alpha;
    // Fills the record up to byte 48, so the offsets sit on a four-byte boundary without hidden
    // padding.
    quint8 reserved[3];
    // Counted from the start of the file.
    quint32 offset[2];
};
static_assert(sizeof(MicroRecord) == microRecordSize);

// Crops compare as their thumbnail keys print them: to four places.
std::array<qint32, 4> microCropKey(const ImageCropping::UnitCrop& crop)
{
    // 0.33333 and 0.33334 both become 3333 and so count as the same crop; a value that is not
    // finite becomes 0.
    const auto q = [](double v) { return std::isfinite(v) ? qint32(std::lround(v * 10000.0)) : qint32(0); };
    return {q(crop.x), q(crop.y), q(crop.width), q(crop.height)};
}

// Qt calls this when the last copy of a picture made by find() is gone; deleting the heap-held
// pointer gives up that picture's share of the memory.
void releaseMicroPixels(void* info)
{
    delete static_cast<std::shared_ptr<const void>*>(info);
}

QImage::Format microFormat(bool alpha)
{
    // Both formats use four bytes per pixel, which the row lengths and file offsets rely on.
    return alpha ? QImage::Format_ARGB32_Premultiplied : QImage::Format_RGB32;
}

} // namespace

MicroThumbnailStore::MicroThumbnailStore(std::optional<FolderPath> folder) : m_folder(std::move(folder))
{
    // Without a folder the store lives in memory only. A missing or unusable file yields an empty
    // result from read(), so the store then starts empty.
    if (!m_folder)
        return;
    Loaded loaded = read(m_folder->filePath(fileName()));
    m_entries = std::move(loaded.entries);
    m_mapping = std::move(loaded.mapping);
}

QImage MicroThumbnailStore::shrink(const QImage& tiny, int longer)
{
    if (tiny.isNull())
        return {};
    const bool alpha = tiny.hasAlphaChannel();
    const QImage source = tiny.convertToFormat(microFormat(alpha));
    // Pictures are never enlarged. For a limit of 16, 40 by 30 becomes 16 by 12, while 10 by 8 is
    // only converted.
    if (std::max(source.width(), source.height()) <= longer)
        return source;
    // Smooth scaling may change the pixel format, so it is converted back.
    return source.scaled(longer, longer, Qt::KeepAspectRatio, Qt::SmoothTransformation)
        .convertToFormat(microFormat(alpha));
}

const MicroThumbnailStore::Entry* MicroThumbnailStore::match(const QUuid& id, qint64 seconds,
                                                             const ImageCropping::UnitCrop& crop) const
{
    const auto it = m_entries.constFind(id);
    // There is one entry per id, so a different time or crop is a miss, not a second version. The
    // returned pointer holds only until the entries change.
    if (it == m_entries.constEnd() || it->seconds != seconds || it->crop != microCropKey(crop))
        return nullptr;
    return &*it;
}

QImage MicroThumbnailStore::find(const QUuid& id, qint64 seconds, const ImageCropping::UnitCrop& crop,
                                 int longer) const
{
    const Entry* entry = match(id, seconds, crop);
    if (!entry)
        return {};
    const size_t which = longer < side ? 1 : 0;
    if (!entry->mapped[which])
        return entry->owned ? (*entry->owned)[which] : QImage();
    Pixels pixels = findPixels(id, seconds, crop, longer);
    // The picture uses the mapped bytes in place, and its own heap-held reference keeps them
    // mapped. As the bytes are passed as const, Qt copies them before any change to the picture.
    return QImage(pixels.bits, pixels.width, pixels.height, qsizetype(pixels.width) * 4, microFormat(pixels.alpha),
                  releaseMicroPixels, new std::shared_ptr<const void>(std::move(pixels.keeper)));
}

MicroThumbnailStore::Pixels MicroThumbnailStore::findPixels(const QUuid& id, qint64 seconds,
                                                            const ImageCropping::UnitCrop& crop, int longer) const
{
    const Entry* entry = match(id, seconds, crop);
    if (!entry)
        return {};
    const size_t which = longer < side ? 1 : 0;
    // The last member returned is the reference that keeps the bits valid, the mapping here and
    // the owned images below; the caller must hold it as long as it reads them.
    if (entry->mapped[which])
        return {entry->mapped[which], entry->width[which], entry->height[which], entry->alpha, m_mapping};
    if (!entry->owned)
        return {};
    const QImage& picture = (*entry->owned)[which];
    // Made by make(): 32-bit, so its rows are exactly width * 4 bytes.
    return {picture.constBits(), picture.width(), picture.height(), entry->alpha, entry->owned};
}

bool MicroThumbnailStore::contains(const QUuid& id, qint64 seconds, const ImageCropping::UnitCrop& crop) const
{
    return match(id, seconds, crop) != nullptr;
}

std::array<QImage, 2> MicroThumbnailStore::make(const QImage& tiny)
{
    const QImage large = shrink(tiny, side);
    if (large.isNull())
        return {};
    // The small picture is scaled from the large one, so a null input gives two null images, which
    // insert() ignores.
    return {large, shrink(large, smallSide)};
}

void MicroThumbnailStore::insert(const QUuid& id, qint64 seconds, const ImageCropping::UnitCrop& crop,
                                 const QImage& micro)
{
    insert(id, seconds, crop, make(micro));
}

void MicroThumbnailStore::insert(const QUuid& id, qint64 seconds, const ImageCropping::UnitCrop& crop,
                                 const std::array<QImage, 2>& made)
{
    const QImage& large = made[0];
    // The pair must come from make(): sizes are stored in one byte each, and the file writer
    // assumes four bytes per pixel. A null picture leaves an existing entry as it was.
    if (large.isNull() || made[1].isNull())
        return;
    Entry entry;
    entry.seconds = seconds;
    entry.crop = microCropKey(crop);
    entry.alpha = large.format() == QImage::Format_ARGB32_Premultiplied;
    entry.owned = std::make_shared<const std::array<QImage, 2>>(made);
    for (size_t i = 0; i < 2; ++i) {
        entry.width[i] = quint8((*entry.owned)[i].width());
        entry.height[i] = quint8((*entry.owned)[i].height());
    }
    m_entries.insert(id, std::move(entry));
    ++m_generation;
}

void MicroThumbnailStore::remove(const QUuid& id)
{
    // Removing an unknown id is no change, so it causes no new write.
    if (m_entries.remove(id))
        ++m_generation;
}

void MicroThumbnailStore::clear()
{
    m_entries.clear();
    // Only the store's own reference is dropped; pictures already handed out keep the old mapping
    // alive.
    m_mapping.reset();
    // Left to be written (empty): a write still running must not bring the
    // old entries back.
    ++m_generation;
    if (m_folder)
        QFile::remove(m_folder->filePath(fileName()));
}

MicroThumbnailStore::Snapshot MicroThumbnailStore::snapshot() const
{
    Snapshot out;
    out.entries.reserve(size_t(m_entries.size()));
    for (auto it = m_entries.constBegin(); it != m_entries.constEnd(); ++it)
        out.entries.emplace_back(it.key(), it.value());
    // Copied entries may point into the mapping, so the snapshot holds it too and can be written
    // after the store has moved on.
    out.mapping = m_mapping;
    return out;
}

Result<MicroThumbnailStore::Loaded> MicroThumbnailStore::writeAndReload(const FolderPath& folder,
                                                                       const Snapshot& snapshot)
{
    const auto fill = [&snapshot](QIODevice& out) -> Result<void> {
        QByteArray head(microHeaderSize, '\0');
        std::memcpy(head.data(), microMagic, sizeof microMagic);
        const quint32 count = quint32(snapshot.entries.size());
        std::memcpy(head.data() + 8, &microVersion, 4);
        std::memcpy(head.data() + 12, &count, 4);
        // The small pictures first, all together.
        std::vector<std::array<quint32, 2>> offsets(snapshot.entries.size());
        // Two entries put the first picture at 16 + 2 * 56 = 128. If both small ones are 8 by 6,
        // they take 192 bytes each, so they start at 128 and 320 and the large ones follow from
        // 512. Every part is a multiple of four bytes, which read() demands of the offsets.
        quint32 offset = quint32(microHeaderSize + qsizetype(count) * microRecordSize);
        for (const size_t which : {size_t(1), size_t(0)}) {
            for (size_t i = 0; i < snapshot.entries.size(); ++i) {
                const Entry& entry = snapshot.entries[i].second;
                offsets[i][which] = offset;
                offset += quint32(entry.width[which]) * entry.height[which] * 4;
            }
        }
        QByteArray records(qsizetype(count) * microRecordSize, '\0');
        for (size_t i = 0; i < snapshot.entries.size(); ++i) {
            const auto& [id, entry] = snapshot.entries[i];
            MicroRecord record{};
            const QByteArray idBytes = id.toRfc4122();
            std::memcpy(record.id, idBytes.constData(), 16);
            record.seconds = entry.seconds;
            std::memcpy(record.crop, entry.crop.data(), sizeof record.crop);
            for (size_t which = 0; which < 2; ++which) {
                record.width[which] = entry.width[which];
                record.height[which] = entry.height[which];
                record.offset[which] = offsets[i][which];
            }
            record.alpha = entry.alpha ? 1 : 0;
            std::memcpy(records.data() + qsizetype(i) * microRecordSize, &record, microRecordSize);
        }
        if (out.write(head) != head.size() || out.write(records) != records.size())
            return failure(out.errorString());
        // Must go through the pictures in the order used for the offsets above, since those were
        // computed beforehand and are not checked against the real position.
        for (const size_t which : {size_t(1), size_t(0)}) {
            for (const auto& [id, entry] : snapshot.entries) {
                // 32-bit rows are never padded: a picture is one block.
                const qsizetype bytes = qsizetype(entry.width[which]) * entry.height[which] * 4;
                const uchar* pixels = entry.mapped[which] ? entry.mapped[which] : (*entry.owned)[which].constBits();
                if (out.write(reinterpret_cast<const char*>(pixels), bytes) != bytes)
                    return failure(out.errorString());
            }
        }
        return {};
    };
    const Result<void> written = AtomicFileWrite::writeFile(folder, fileName(), fill, AtomicFileWrite::Sync::noSync);
    if (!written.ok())
        return written.error();
    // Reading the new file back gives entries that point into its mapping, so the owned images
    // need not stay in memory.
    return read(folder.filePath(fileName()));
}

void MicroThumbnailStore::adoptWritten(quint64 generation, Loaded loaded)
{
    // Results may arrive out of order, so the written generation only moves forward.
    if (generation > m_writtenGeneration)
        m_writtenGeneration = generation;
    // If generation 5 was written and an insert has since made it 6, the result is dropped and the
    // newer entries stay.
    if (generation != m_generation)
        return; // changed since: the next write carries it
    m_entries = std::move(loaded.entries);
    m_mapping = std::move(loaded.mapping);
}

void MicroThumbnailStore::writeNow()
{
    if (!m_folder || !isDirty())
        return;
    Result<Loaded> loaded = writeAndReload(*m_folder, snapshot());
    // Nothing can change between snapshot and adoption here, so the current generation is the
    // written one. After a failure it is not marked as written.
    if (loaded.ok())
        adoptWritten(m_generation, std::move(loaded.value()));
}

MicroThumbnailStore::Loaded MicroThumbnailStore::read(const QString& path)
{
    Loaded out;
    const QByteArray local = QFile::encodeName(path);
    // With O_NOFOLLOW a symbolic link in the file's place fails to open and counts as no file.
    const int fd = ::open(local.constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0)
        return out;
    struct stat info {};
    // The size check also guarantees that the header reads below stay inside the mapping.
    if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || info.st_size < microHeaderSize) {
        ::close(fd);
        return out;
    }
    const qsizetype size = qsizetype(info.st_size);
    // The mapping remains valid after the descriptor is closed.
    void* data = mmap(nullptr, size_t(size), PROT_READ, MAP_SHARED, fd, 0);
    ::close(fd);
    if (data == MAP_FAILED)
        return out;
    // From here on the mapping is owned, so every early return unmaps the file.
    auto mapping = std::make_shared<const Mapping>(static_cast<const uchar*>(data), size);
    const uchar* bytes = mapping->data;
    quint32 fileVersion = 0, count = 0;
    std::memcpy(&fileVersion, bytes + 8, 4);
    std::memcpy(&count, bytes + 12, 4);
    // Checked before any record is read or space is reserved: 128 bytes leave 112 after the
    // header, room for two records but not for three. The product is taken in 64 bits so that a
    // huge count cannot wrap around.
    if (std::memcmp(bytes, microMagic, sizeof microMagic) != 0 || fileVersion != microVersion
        || qint64(count) * microRecordSize > qint64(size) - microHeaderSize)
        return out;
    out.entries.reserve(qsizetype(count));
    for (quint32 i = 0; i < count; ++i) {
        MicroRecord record;
        std::memcpy(&record, bytes + microHeaderSize + qsizetype(i) * microRecordSize, microRecordSize);
        Entry entry;
        for (size_t which = 0; which < 2; ++which) {
            const int w = record.width[which], h = record.height[which];
            const qint64 pixels = qint64(w) * h * 4;
            // A damaged file is not trusted in part: it is made again.
            if (w == 0 || h == 0 || w > microSides[which] || h > microSides[which]
                || qint64(record.offset[which]) + pixels > qint64(size) || record.offset[which] % 4 != 0) {
                // Earlier entries already point into the mapping, which goes away on return, so
                // they must go as well.
                out.entries.clear();
                return out;
            }
            entry.width[which] = quint8(w);
            entry.height[which] = quint8(h);
            entry.mapped[which] = bytes + record.offset[which];
        }
        entry.seconds = record.seconds;
        std::memcpy(entry.crop.data(), record.crop, sizeof record.crop);
        entry.alpha = record.alpha != 0;
        out.entries.insert(QUuid::fromRfc4122(QByteArrayView(record.id, 16)), std::move(entry));
    }
    // Handed over only after every record has passed; from then on it keeps the entries' pointers
    // valid.
    out.mapping = std::move(mapping);
    return out;
}

} // namespace quorvane
