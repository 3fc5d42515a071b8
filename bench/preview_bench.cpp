// The preview's figures, each against a floor measured in the same run:
// - a frame of a 100-megapixel image painted into 1600x1200 at zoom 1, 4 and
//   40, beside drawing a pre-scaled 1600x1120 image (the floor);
// - the longest main-thread stall while a 100-megapixel JPEG opens;
// - saving a 24-megapixel annotated image beside a plain PNG encode and
//   write of the same image;
// - opening a 6000x4000 PNG as the preview does (the board's thumbnail
//   first, then the full decode on a worker and its pyramid) beside a plain
//   QImageReader decode of the same file, the memory the open adds, and its
//   annotated save beside a plain QImageWriter write with the same settings.
#include "media/images/ImageDecoding.h"
#include "media/preview/AnnotationRenderer.h"
#include "media/preview/EditedImageEncoding.h"
#include "platform/files/AtomicFileWrite.h"
#include "platform/files/FolderPath.h"
#include "views/preview/PreviewImageView.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QImageReader>
#include <QImageWriter>
#include <QPainter>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <unistd.h>
#include <vector>

using namespace quorvane;

namespace {

const QSize kFrameSize(1600, 1200);
const QSize kHundredMegapixels(11952, 8367); // fits 1600x1200 as 1600x1120

QImage photoLikeImage(QSize size, quint32 seed)
{
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    QRandomGenerator random(seed);
    for (int y = 0; y < size.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        const int gy = y * 255 / size.height();
        for (int x = 0; x < size.width(); ++x) {
            const int noise = int(random.generate() & 15);
            line[x] = qRgb((x * 255 / size.width() + noise) & 255, (gy + noise) & 255, ((x ^ y) & 63) + noise);
        }
    }
    return image;
}

double percentile(std::vector<double> values, double p)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    return values[std::min(values.size() - 1, size_t(p * double(values.size() - 1) + 0.5))];
}

double median(const std::vector<double>& values)
{
    return percentile(values, 0.5);
}

bool waitFor(QObject* sender, const char* signal, int timeoutMs)
{
    QEventLoop loop;
    QObject::connect(sender, signal, &loop, SLOT(quit()));
    bool timedOut = false;
    QTimer::singleShot(timeoutMs, &loop, [&] {
        timedOut = true;
        loop.quit();
    });
    loop.exec();
    return !timedOut;
}

struct FrameFigures {
    std::vector<double> frames[3];
    std::vector<double> floor;
};

FrameFigures measureFrames(PreviewImageView& view, const QImage& prescaled, int count)
{
    FrameFigures figures;
    QImage frame(kFrameSize, QImage::Format_ARGB32_Premultiplied);
    const double scales[3] = {1, 4, 40};
    QElapsedTimer timer;
    for (int s = 0; s < 3; ++s) {
        for (int i = 0; i < count; ++i) {
            // A drag: a new pan every frame, the first frame at a new zoom included.
            view.setZoom(scales[s], QPointF(i * 3 % 50, -(i * 2 % 40)));
            timer.start();
            frame.fill(Qt::black);
            {
                QPainter painter(&frame);
                view.paintContent(painter);
            }
            figures.frames[s].push_back(timer.nsecsElapsed() / 1e6);
        }
    }
    for (int i = 0; i < count; ++i) {
        timer.start();
        frame.fill(Qt::black);
        {
            QPainter painter(&frame);
            painter.drawImage(QPointF(i % 7, 40 - i % 5), prescaled);
        }
        figures.floor.push_back(timer.nsecsElapsed() / 1e6);
    }
    return figures;
}

// Runs the event loop while the JPEG opens, ticking every millisecond; the
// longest gap between ticks is the longest time the main thread was busy.
double measureOpenStall(const QString& jpegPath, double* firstPaintMs, double* readyMs)
{
    PreviewImageView view;
    view.resize(kFrameSize);
    QElapsedTimer clock;
    QElapsedTimer sinceTick;
    double longest = 0;
    QTimer ticker;
    ticker.setInterval(1);
    QObject::connect(&ticker, &QTimer::timeout, [&] {
        longest = std::max(longest, sinceTick.nsecsElapsed() / 1e6);
        sinceTick.restart();
    });
    *firstPaintMs = -1;
    QObject::connect(&view, &PreviewImageView::firstImageShown, [&] {
        QImage frame(kFrameSize, QImage::Format_ARGB32_Premultiplied);
        QPainter painter(&frame);
        view.paintContent(painter);
        *firstPaintMs = clock.nsecsElapsed() / 1e6;
    });
    ImageCardSource source;
    source.id = QUuid::createUuid();
    source.sourceFilePath = jpegPath;
    ticker.start();
    clock.start();
    sinceTick.start();
    view.setSource(source, 2560);
    waitFor(&view, SIGNAL(pyramidReady()), 120000);
    *readyMs = clock.nsecsElapsed() / 1e6;
    // Paint the first full frame too: it belongs to opening.
    sinceTick.restart();
    QImage frame(kFrameSize, QImage::Format_ARGB32_Premultiplied);
    QPainter painter(&frame);
    view.paintContent(painter);
    painter.end();
    longest = std::max(longest, sinceTick.nsecsElapsed() / 1e6);
    return longest;
}

AnnotationList fiftyShapes()
{
    AnnotationList items;
    QRandomGenerator random(7);
    for (int i = 0; i < 50; ++i) {
        AnnotationItem item;
        item.id = QUuid::createUuid();
        item.type = i < 3 ? AnnotationType::mosaic : AnnotationTypes::all[i % 5];
        item.color = Qt::red;
        item.lineWidth = 3;
        item.startPoint = QPointF(random.bounded(-700, 700), random.bounded(-450, 450));
        item.endPoint = item.startPoint + QPointF(random.bounded(10, 200), random.bounded(10, 200));
        if (item.type == AnnotationType::freehand) {
            for (int p = 0; p < 500; ++p)
                item.points.append(item.startPoint + QPointF(p * 0.3, (p % 20) * 2));
        }
        items.append(item);
    }
    return items;
}

// The PNG streamed into a synced temporary file as it is encoded (its bytes
// kept for the board), as the save's worker writes it; put in place later.
std::shared_ptr<AtomicFileWrite::Prepared> writeEdited(const QImage& image, const FolderPath& folder)
{
    QByteArray bytes;
    auto prepared = AtomicFileWrite::prepareFile(folder, QStringLiteral("edited.png"), [&](QIODevice& out) -> Result<void> {
        auto png = EditedImageEncoding::writePng(image, out);
        if (!png.ok())
            return png.error();
        bytes = std::move(png).value();
        return success();
    });
    if (!prepared.ok() || bytes.isEmpty())
        std::exit(1);
    return prepared.value();
}

// One save as the preview makes it: the decode it holds is handed over and
// the shapes are drawn into it, then PNG-encoded into a synced file that
// replaces the old one atomically.
double saveOnce(QImage decode, const AnnotationList& items, const FolderPath& folder)
{
    QElapsedTimer timer;
    timer.start();
    if (!items.isEmpty() &&
        !AnnotationRenderer::flattenInPlace(decode, items, QSizeF(1600, 1066), PreviewFitMode::fit).ok())
        std::exit(1);
    if (!writeEdited(decode, folder)->commit().ok())
        std::exit(1);
    return timer.nsecsElapsed() / 1e6;
}

// A private copy, made before timing: the decode the preview already holds.
QImage heldDecode(const QImage& image)
{
    QImage copy = image.copy();
    return copy;
}

// Resident memory now, from /proc (pages actually held).
double residentMegabytes()
{
    FILE* statm = std::fopen("/proc/self/statm", "r");
    if (!statm)
        return 0;
    long size = 0, resident = 0;
    const int read = std::fscanf(statm, "%ld %ld", &size, &resident);
    std::fclose(statm);
    return read == 2 ? double(resident) * double(sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0) : 0;
}

struct PreviewOpen {
    double firstPictureMs = -1; // setSource to the first frame painted
    double fullMs = -1;         // setSource to a frame painted from the full pyramid
    double addedMegabytes = 0;  // resident memory the open view holds
};

// Opens the PNG as the preview window does: the view starts the decodes and
// is handed the board's thumbnail at once (none: nothing to show until a
// decode arrives). The memory is read with the view still open and its
// workers done.
PreviewOpen openPngInPreview(const QString& pngPath, const QImage& thumbnail)
{
    PreviewOpen result;
    // The frame stands for the window's own backing store: not the view's.
    QImage frame(kFrameSize, QImage::Format_ARGB32_Premultiplied);
    frame.fill(Qt::black);
    const double residentBefore = residentMegabytes();
    auto view = std::make_unique<PreviewImageView>();
    view->resize(kFrameSize);
    QElapsedTimer clock;
    QObject::connect(view.get(), &PreviewImageView::firstImageShown, [&] {
        QPainter painter(&frame);
        view->paintContent(painter);
        painter.end();
        result.firstPictureMs = clock.nsecsElapsed() / 1e6;
    });
    ImageCardSource source;
    source.id = QUuid::createUuid();
    source.sourceFilePath = pngPath;
    clock.start();
    view->setSource(source, 2560);
    view->showStandIn(thumbnail);
    if (!waitFor(view.get(), SIGNAL(pyramidReady()), 120000)) {
        std::fprintf(stderr, "the PNG did not open\n");
        std::exit(1);
    }
    {
        QPainter painter(&frame);
        view->paintContent(painter);
    }
    result.fullMs = clock.nsecsElapsed() / 1e6;
    QThreadPool::globalInstance()->waitForDone();
    QCoreApplication::processEvents();
    result.addedMegabytes = residentMegabytes() - residentBefore;
    return result;
}

double plainDecodeMs(const QString& pngPath)
{
    QElapsedTimer timer;
    timer.start();
    QImageReader reader(pngPath);
    const QImage image = reader.read();
    const double ms = timer.nsecsElapsed() / 1e6;
    if (image.isNull())
        std::exit(1);
    return ms;
}

// The floor of a save: the picture written straight to a file by
// QImageWriter, with the settings the save encodes with.
double plainPngWriteMs(const QImage& image, const QString& path)
{
    QElapsedTimer timer;
    timer.start();
    QImageWriter writer(path, "png");
    writer.setQuality(EditedImageEncoding::pngQuality);
    if (!writer.write(image))
        std::exit(1);
    return timer.nsecsElapsed() / 1e6;
}

struct LargePngFigures {
    std::vector<double> plainDecode, firstPicture, firstPictureWithoutThumbnail, full;
    double addedMegabytes = 0;
    double decodedMegabytes = 0;
    std::vector<double> annotatedSave, plainWrite;
    std::vector<double> saveSteps[3]; // flatten, encode into a synced file, put in place
};

LargePngFigures measureLargePng(const QTemporaryDir& dir)
{
    LargePngFigures figures;
    const QString pngPath = dir.filePath(QStringLiteral("large.png"));
    {
        const QImage photo = photoLikeImage(QSize(6000, 4000), 4).convertToFormat(QImage::Format_RGB32);
        QImageWriter writer(pngPath, "png");
        writer.setQuality(EditedImageEncoding::pngQuality);
        if (!writer.write(photo)) {
            std::fprintf(stderr, "cannot write the PNG\n");
            std::exit(1);
        }
    }
    // What the board's thumbnail cache holds for a card seen on the board.
    const QImage thumbnail = ImageDecoding::decodeScaled(pngPath, 512);
    // Memory first, before anything else has grown the heap.
    const PreviewOpen first = openPngInPreview(pngPath, thumbnail);
    figures.addedMegabytes = first.addedMegabytes;
    // Taken in turn, so that both sides see the same machine.
    for (int i = 0; i < 5; ++i) {
        figures.plainDecode.push_back(plainDecodeMs(pngPath));
        const PreviewOpen open = openPngInPreview(pngPath, thumbnail);
        figures.firstPicture.push_back(open.firstPictureMs);
        figures.full.push_back(open.fullMs);
        if (i < 2)
            figures.firstPictureWithoutThumbnail.push_back(openPngInPreview(pngPath, {}).firstPictureMs);
    }
    const QImage decode = QImageReader(pngPath).read();
    figures.decodedMegabytes = double(decode.sizeInBytes()) / (1024.0 * 1024.0);
    const FolderPath folder = *FolderPath::from(dir.path());
    const AnnotationList shapes = fiftyShapes();
    for (int i = 0; i < 3; ++i) {
        figures.plainWrite.push_back(plainPngWriteMs(decode, dir.filePath(QStringLiteral("plain.png"))));
        // The save's steps, timed apart: shapes drawn into the held decode,
        // the PNG encoded into a synced temporary file, that file put in place.
        QImage held = heldDecode(decode);
        QElapsedTimer timer;
        timer.start();
        if (!AnnotationRenderer::flattenInPlace(held, shapes, QSizeF(1600, 1066), PreviewFitMode::fit).ok())
            std::exit(1);
        figures.saveSteps[0].push_back(timer.nsecsElapsed() / 1e6);
        timer.restart();
        const auto written = writeEdited(held, folder);
        figures.saveSteps[1].push_back(timer.nsecsElapsed() / 1e6);
        timer.restart();
        if (!written->commit().ok())
            std::exit(1);
        figures.saveSteps[2].push_back(timer.nsecsElapsed() / 1e6);
        figures.annotatedSave.push_back(figures.saveSteps[0].back() + figures.saveSteps[1].back() +
                                        figures.saveSteps[2].back());
    }
    return figures;
}

std::unique_ptr<PreviewImageView> g_view;
QImage g_prescaled;

void BM_PreviewFrame(benchmark::State& state)
{
    QImage frame(kFrameSize, QImage::Format_ARGB32_Premultiplied);
    g_view->setZoom(double(state.range(0)), {});
    for (auto _ : state) {
        QPainter painter(&frame);
        g_view->paintContent(painter);
    }
}
BENCHMARK(BM_PreviewFrame)->Arg(1)->Arg(4)->Arg(40)->Unit(benchmark::kMillisecond);

void BM_PrescaledFloor(benchmark::State& state)
{
    QImage frame(kFrameSize, QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        QPainter painter(&frame);
        painter.drawImage(QPointF(0, 40), g_prescaled);
    }
}
BENCHMARK(BM_PrescaledFloor)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QImageReader::setAllocationLimit(0);
    QTemporaryDir dir;
    const LargePngFigures largePng = measureLargePng(dir);

    // Frames.
    QImage huge = photoLikeImage(kHundredMegapixels, 1);
    g_prescaled = huge.scaled(QSize(1600, 1120), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    g_view = std::make_unique<PreviewImageView>();
    g_view->resize(kFrameSize);
    QElapsedTimer pyramidTimer;
    pyramidTimer.start();
    g_view->setImage(huge);
    if (!waitFor(g_view.get(), SIGNAL(pyramidReady()), 120000)) {
        std::fprintf(stderr, "the pyramid was not built\n");
        return 1;
    }
    const double pyramidMs = pyramidTimer.nsecsElapsed() / 1e6;

    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();

    const FrameFigures figures = measureFrames(*g_view, g_prescaled, 60);
    std::vector<double> all;
    double worstMedian = 0;
    for (const auto& perScale : figures.frames) {
        all.insert(all.end(), perScale.begin(), perScale.end());
        worstMedian = std::max(worstMedian, median(perScale));
    }
    const double floorMedian = median(figures.floor);
    // A burst of 60 wheel steps, each a new zoom, each painted.
    std::vector<double> wheel;
    {
        QImage frame(kFrameSize, QImage::Format_ARGB32_Premultiplied);
        double scale = 1;
        for (int i = 0; i < 60; ++i) {
            scale *= 1.02;
            g_view->setZoom(scale, QPointF(i * 2, -i));
            QElapsedTimer timer;
            timer.start();
            QPainter painter(&frame);
            g_view->paintContent(painter);
            painter.end();
            wheel.push_back(timer.nsecsElapsed() / 1e6);
        }
    }
    g_view.reset();
    huge = {};

    // Opening a 100-megapixel JPEG.
    const QString jpegPath = dir.filePath(QStringLiteral("huge.jpg"));
    if (!photoLikeImage(kHundredMegapixels, 2).save(jpegPath, "JPEG", 85)) {
        std::fprintf(stderr, "cannot write the JPEG\n");
        return 1;
    }
    QElapsedTimer decodeTimer;
    decodeTimer.start();
    const QSize decodedSize = ImageCache::decodeCard(jpegPath, {}).size();
    const double fullDecodeMs = decodeTimer.nsecsElapsed() / 1e6;
    double firstPaintMs = 0, readyMs = 0;
    const double stallMs = measureOpenStall(jpegPath, &firstPaintMs, &readyMs);

    // Saving a 24-megapixel annotated image.
    const QImage photo = photoLikeImage(QSize(6000, 4000), 3).convertToFormat(QImage::Format_RGB32);
    const FolderPath folder = *FolderPath::from(dir.path());
    const AnnotationList shapes = fiftyShapes();
    std::vector<double> annotated, plain, flattenOnly;
    for (int i = 0; i < 3; ++i) {
        plain.push_back(saveOnce(photo, {}, folder));
        annotated.push_back(saveOnce(heldDecode(photo), shapes, folder));
        QImage decode = heldDecode(photo);
        QElapsedTimer flattenTimer;
        flattenTimer.start();
        (void)AnnotationRenderer::flattenInPlace(decode, shapes, QSizeF(1600, 1066), PreviewFitMode::fit);
        flattenOnly.push_back(flattenTimer.nsecsElapsed() / 1e6);
    }

    std::printf("pyramid build ms (100 MP, on a worker): %.0f\n", pyramidMs);
    std::printf("preview-frame median ms at zoom 1 / 4 / 40: %.2f / %.2f / %.2f (floor %.2f)\n",
                median(figures.frames[0]), median(figures.frames[1]), median(figures.frames[2]), floorMedian);
    std::printf("preview-frame ratio: %.2f\n", worstMedian / floorMedian);
    std::printf("preview-frame ms: %.1f\n", percentile(all, 0.95));
    // The first frame at a new zoom renders the cached frame; the rest copy it.
    std::printf("preview-frame max ms (first frame at a new zoom): %.1f\n", percentile(all, 1.0));
    std::printf("wheel-zoom burst ms per event (p95 of 60): %.1f\n", percentile(wheel, 0.95));
    std::printf("full decode ms (100 MP JPEG, decoded at %dx%d): %.0f\n", decodedSize.width(), decodedSize.height(),
                fullDecodeMs);
    std::printf("first paint ms: %.0f, ready ms: %.0f\n", firstPaintMs, readyMs);
    std::printf("preview-open-stall ms: %.0f\n", stallMs);
    std::printf("annotated save ms: %.0f, plain encode and write ms: %.0f, flatten alone ms: %.0f\n",
                median(annotated), median(plain), median(flattenOnly));
    std::printf("annotated-save ratio: %.2f\n", median(annotated) / median(plain));

    const double plainDecode = median(largePng.plainDecode);
    std::printf("plain decode ms (6000x4000 PNG, QImageReader): %.0f\n", plainDecode);
    std::printf("preview-24mp-first-picture ms: %.1f\n", median(largePng.firstPicture));
    std::printf("preview-24mp first picture without a thumbnail at hand ms: %.0f\n",
                median(largePng.firstPictureWithoutThumbnail));
    std::printf("preview-24mp-full ms: %.0f (%.2f x the plain decode)\n", median(largePng.full),
                median(largePng.full) / plainDecode);
    std::printf("preview-24mp-rss MB added: %.1f (%.2f x the %.0f MB decode)\n", largePng.addedMegabytes,
                largePng.addedMegabytes / largePng.decodedMegabytes, largePng.decodedMegabytes);
    std::printf("annotated save 24mp ms: %.0f (shapes %.0f, encode, write and sync %.0f, put in place %.0f), plain PNG write ms: "
                "%.0f\n",
                median(largePng.annotatedSave), median(largePng.saveSteps[0]), median(largePng.saveSteps[1]),
                median(largePng.saveSteps[2]), median(largePng.plainWrite));
    std::printf("annotated-save-24mp ratio: %.2f\n", median(largePng.annotatedSave) / median(largePng.plainWrite));
    return 0;
}
