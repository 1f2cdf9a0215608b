// Any text as the program's form description, read into a fresh splash form with every real
// component class registered, on the headless backend; everything is destroyed afterwards. A
// malformed description must end in EReadError: anything else escapes and is reported as a crash.
#include <cstdio>
#include <memory>
#include <string>
#include <string_view>
#include <vector>
#include <zlib.h>

#include "Unit1.h"
#include "pngimage.h"
#include "reader.h"
#include "x11_testing.h"

namespace {

void Read(std::string_view Text) {
  auto Form = std::make_unique<TForm1>(nullptr);
  try {
    TReader::ReadRoot(Form.get(), Text);
  } catch (const EReadError&) {
  }
}

int HexValue(char C) {
  if (C >= '0' && C <= '9')
    return C - '0';
  if (C >= 'A' && C <= 'F')
    return C - 'A' + 10;
  if (C >= 'a' && C <= 'f')
    return C - 'a' + 10;
  return -1;
}

// Stored picture bytes with their 4-byte length and every whole PNG chunk's CRC made right.
void FixPicture(std::vector<uint8_t>& B) {
  if (B.size() < 4)
    return;
  auto Count = static_cast<uint32_t>(B.size() - 4);
  for (int K = 0; K < 4; ++K)
    B[size_t(K)] = static_cast<uint8_t>(Count >> (8 * K));
  for (size_t At = 4 + 8; At + 12 <= B.size();) {
    uint32_t Length =
        uint32_t(B[At]) << 24 | uint32_t(B[At + 1]) << 16 | uint32_t(B[At + 2]) << 8 | B[At + 3];
    if (Length > B.size() - At - 12)
      break;
    auto Crc = static_cast<uint32_t>(crc32(0, B.data() + At + 4, static_cast<uInt>(Length) + 4));
    for (int K = 0; K < 4; ++K)
      B[At + 8 + Length + size_t(K)] = static_cast<uint8_t>(Crc >> (24 - 8 * K));
    At += size_t(Length) + 12;
  }
}

// The text with each well-formed binary value's picture length and CRCs made right; the same
// text when there is nothing to change.
std::string WithPicturesFixed(std::string_view Text) {
  std::string Out;
  size_t Done = 0;
  for (size_t Open = Text.find('{'); Open != std::string_view::npos; Open = Text.find('{', Done)) {
    size_t Close = Text.find('}', Open);
    if (Close == std::string_view::npos)
      break;
    std::vector<uint8_t> Bytes;
    int High = -1;
    bool Clean = true;
    for (size_t I = Open + 1; I < Close && Clean; ++I) {
      int V = HexValue(Text[I]);
      if (V < 0) {
        Clean = Text[I] == ' ' || Text[I] == '\n' || Text[I] == '\r' || Text[I] == '\t';
      } else if (High < 0) {
        High = V;
      } else {
        Bytes.push_back(static_cast<uint8_t>(High << 4 | V));
        High = -1;
      }
    }
    Out.append(Text.substr(Done, Open + 1 - Done));
    if (Clean && High < 0) {
      FixPicture(Bytes);
      static const char Digits[] = "0123456789ABCDEF";
      for (uint8_t Byte : Bytes) {
        Out += Digits[Byte >> 4];
        Out += Digits[Byte & 15];
      }
    } else {
      Out.append(Text.substr(Open + 1, Close - Open - 1));
    }
    Done = Close;
  }
  Out.append(Text.substr(Done));
  return Out;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  X11Testing::UseHeadless();
  // A picture in the description is refused past 16 MiB of pixels rather than exhausting memory.
  TPngImage::SetDefaultMaxPixelBytes(size_t(16) << 20);
  TForm1::RegisterClasses();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  std::string_view Text(reinterpret_cast<const char*>(Data), Size);
  Read(Text);
  // A change to a picture's bytes almost always breaks its length or a CRC and the picture is
  // refused there: read it once more with those made right, so the components get odd pictures.
  std::string Fixed = WithPicturesFixed(Text);
  if (Fixed != Text)
    Read(Fixed);
  return 0;
}
