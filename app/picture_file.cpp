#include "picture_file.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

#ifndef _WIN32
#include <fcntl.h>
#include <unistd.h>
#endif

#include "pngformat.h"
#include "se_picture_rules.h"
#include "sysutils.h"

namespace {

using TFile = std::unique_ptr<std::FILE, int (*)(std::FILE*)>;

// Why a file that opened is not one to read as a picture, or nullptr for a regular file.
const char* NotRegular(const struct stat& S) {
  if (S_ISREG(S.st_mode))
    return nullptr;
  if (S_ISDIR(S.st_mode))
    return "a directory";
  if (S_ISCHR(S.st_mode))
    return "a character device";
#ifndef _WIN32
  if (S_ISBLK(S.st_mode))
    return "a block device";
  if (S_ISFIFO(S.st_mode))
    return "a FIFO";
  if (S_ISSOCK(S.st_mode))
    return "a socket";
#endif
  return "not a file";
}

TFile Refuse(std::string* Error, const std::string& Text) {
  *Error = Text;
  return TFile(nullptr, &std::fclose);
}

#ifdef _WIN32
TFile OpenRegular(const std::string& Path, std::string* Error) {
  TFile F(std::fopen(Path.c_str(), "rb"), &std::fclose);
  struct stat S {};
  if (!F || fstat(_fileno(F.get()), &S) != 0)
    return Refuse(Error, Path + ": cannot open the file: " + std::strerror(errno));
  if (const char* What = NotRegular(S))
    return Refuse(Error, Path + ": not a regular file (" + What + "): a picture is read from a PNG file");
  return F;
}
#else
// Opened without waiting: a FIFO nobody writes to would hold the open.
TFile OpenRegular(const std::string& Path, std::string* Error) {
  const int Fd = open(Path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  struct stat S {};
  if (Fd < 0 || fstat(Fd, &S) != 0) {
    const int Err = errno;
    if (Fd >= 0)
      close(Fd);
    return Refuse(Error, Path + ": cannot open the file: " + std::strerror(Err));
  }
  if (const char* What = NotRegular(S)) {
    close(Fd);
    return Refuse(Error, Path + ": not a regular file (" + What + "): a picture is read from a PNG file");
  }
  TFile F(fdopen(Fd, "rb"), &std::fclose);
  if (!F) {
    const int Err = errno;
    close(Fd);
    return Refuse(Error, Path + ": cannot open the file: " + std::strerror(Err));
  }
  return F;
}
#endif

uint32_t BigEndian32(const uint8_t* P) {
  return uint32_t(P[0]) << 24 | uint32_t(P[1]) << 16 | uint32_t(P[2]) << 8 | P[3];
}

// The file's PNG data, chunk by chunk, up to and with IEND: what follows is never read. Reading
// stops early wherever the data is already wrong (the signature, a length, the header's size), and
// the reader is then given what was read, to say what is wrong in its own words.
class TChunkCollector {
public:
  explicit TChunkCollector(std::FILE* F) : FFile(F) {}

  std::vector<uint8_t> Collect() {
    if (!Take(8) || std::memcmp(FBytes.data(), png::Signature, 8) != 0)
      return std::move(FBytes);
    for (bool First = true;; First = false) {
      const size_t Header = FBytes.size();
      if (!Take(8))
        break;
      const uint32_t Length = BigEndian32(&FBytes[Header]);
      const uint32_t Type = BigEndian32(&FBytes[Header + 4]);
      if (Length > png::MaxChunkLength || (First && (Type != png::ChunkType("IHDR") || Length != 13)))
        break;
      if (!Take(size_t(Length) + 4))
        break;
      if (First)
        CheckHeader(&FBytes[Header + 8]);
      if (Type == png::ChunkType("IEND"))
        break;
    }
    return std::move(FBytes);
  }

  bool Failed() const { return FFailed; }

private:
  // Appends Count bytes of the file; false at its end (what there was is kept) or on an error.
  bool Take(size_t Count) {
    const size_t At = FBytes.size();
    FBytes.resize(At + Count);
    const size_t Got = std::fread(FBytes.data() + At, 1, Count, FFile);
    FBytes.resize(At + Got);
    FFailed = std::ferror(FFile) != 0;
    return Got == Count;
  }

  // A picture too large for the reader or for a window is refused here, before its data is read.
  static void CheckHeader(const uint8_t* Data) {
    TPngHeader H;
    H.Width = BigEndian32(Data);
    H.Height = BigEndian32(Data + 4);
    H.BitDepth = Data[8];
    H.ColorType = Data[9];
    H.CompressionMethod = Data[10];
    H.FilterMethod = Data[11];
    H.InterlaceMethod = Data[12];
    png::ValidateHeader(H);
    png::CheckPixelLimit(H, TPngImage::DefaultMaxPixelBytes());
    CheckShowableSize(static_cast<int>(H.Width), static_cast<int>(H.Height));
  }

  std::FILE* FFile;
  std::vector<uint8_t> FBytes;
  bool FFailed = false;
};

} // namespace

std::unique_ptr<TsePngImage> ReadPictureFile(const std::string& Path, std::string* Error) {
  TFile In = OpenRegular(Path, Error);
  if (!In)
    return nullptr;
  auto Picture = std::make_unique<TsePngImage>();
  try {
    TChunkCollector Collector(In.get());
    std::vector<uint8_t> Bytes = Collector.Collect();
    if (Collector.Failed()) {
      *Error = Path + ": cannot read the file: " + std::strerror(errno);
      return nullptr;
    }
    In.reset();
    TCustomMemoryStream Stream(Bytes.data(), static_cast<int64_t>(Bytes.size()));
    Picture->LoadFromStream(&Stream);
    Bytes = {};
    // The same limits as for the embedded picture: what no window can show is refused here.
    CheckShowablePicture(*Picture);
  } catch (const std::exception& E) {
    *Error = Path + ": " + E.what();
    return nullptr;
  }
  return Picture;
}
