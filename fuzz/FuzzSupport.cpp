#include "FuzzSupport.h"

#include "media/images/ImageDecoding.h"

#include <QCoreApplication>
#include <QImageReader>

// What the application sets up before it reads anything: a Qt application
// object and the image reader's allocation limit.
extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    static int argc = 1;
    static char name[] = "quorvane-fuzz";
    static char* argv[] = {name, nullptr};
    static QCoreApplication application(argc, argv);
    QImageReader::setAllocationLimit(quorvane::ImageDecoding::readerAllocationLimitMB);
    return 0;
}
