// A plain driver for a fuzz target, for the ordinary build and test run: it
// starts the target as libFuzzer does (LLVMFuzzerInitialize, when the target
// has one, with KV_FUZZ_SEEDS naming a fresh folder for its seeds), then
// passes every seed it wrote, every file named on the command line and a few
// fixed inputs to LLVMFuzzerTestOneInput once. It leaves no files behind. A target that crashes at its
// own start or on its own seeds ends this program abnormally.

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QList>
#include <QTemporaryDir>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv) __attribute__((weak));
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size);

namespace {

QByteArray readFile(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace

int main(int argc, char **argv)
{
    // The target's own work folder, which it keeps for the life of the
    // process, goes below a folder removed when the driver ends.
    QTemporaryDir scratch;
    if (!scratch.isValid()) {
        std::fprintf(stderr, "fuzz driver: no temporary folder\n");
        return 1;
    }
    const QString seeds = scratch.path() + QStringLiteral("/seeds");
    QDir().mkpath(seeds);
    qputenv("KV_FUZZ_SEEDS", QFile::encodeName(seeds));
    qputenv("TMPDIR", QFile::encodeName(scratch.path()));
    if (LLVMFuzzerInitialize) {
        LLVMFuzzerInitialize(&argc, &argv);
    }

    QList<QByteArray> inputs;
    const QFileInfoList seedFiles = QDir(seeds).entryInfoList(QDir::Files, QDir::Name);
    for (const QFileInfo &file : seedFiles) {
        inputs << readFile(file.absoluteFilePath());
    }
    for (int i = 1; i < argc; ++i) {
        inputs << readFile(QFile::decodeName(argv[i]));
    }
    QByteArray allBytes;
    for (int b = 0; b < 256; ++b) {
        allBytes.append(char(b));
    }
    inputs << QByteArray() << QByteArray(1, '\0') << allBytes << QByteArray(4096, '\xff')
           << QByteArray("<?xml version=\"1.0\"?>\n<a>\n=====\n</a>\n");
    for (const QByteArray &input : inputs) {
        LLVMFuzzerTestOneInput(reinterpret_cast<const uint8_t *>(input.constData()), size_t(input.size()));
    }
    std::printf("%d seeds and %d fixed inputs run\n", int(seedFiles.size()), int(inputs.size() - seedFiles.size()));
    return 0;
}
