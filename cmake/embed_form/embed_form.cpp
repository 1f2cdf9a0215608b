// Build-time step: checks the splash picture with the program's own PNG reader and the rules a
// splash window has, then writes the form description with the picture in it and, for builds
// without Windows resources, a source file that links the description in.
//
//   embed_form [--unchecked] TEMPLATE PICTURE OUT_DFM [OUT_CPP]
//
// --unchecked embeds the picture as it is: for test builds of the program that must refuse a
// broken picture at run time.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "pngimage.h"
#include "se_picture_rules.h"

namespace {

const char PictureToken[] = "@PNGIMAGE0_DATA@";
constexpr size_t HexDigitsPerLine = 64;
const char LineIndent[] = "          ";

struct TFailure {
  std::string Message;
};

std::string ReadFile(const std::string& Path) {
  std::ifstream In(Path, std::ios::binary);
  if (!In)
    throw TFailure{"cannot read " + Path + ": " + std::strerror(errno)};
  std::ostringstream Text;
  Text << In.rdbuf();
  if (In.bad())
    throw TFailure{"cannot read " + Path + ": " + std::strerror(errno)};
  return std::move(Text).str();
}

// Written beside the target and renamed over it, so a failed run leaves no half file behind.
void WriteFile(const std::string& Path, const std::string& Text) {
  const std::string Temp = Path + ".tmp";
  {
    std::ofstream Out(Temp, std::ios::binary | std::ios::trunc);
    Out.write(Text.data(), static_cast<std::streamsize>(Text.size()));
    Out.close();
    if (!Out)
      throw TFailure{"cannot write " + Temp + ": " + std::strerror(errno)};
  }
  if (std::rename(Temp.c_str(), Path.c_str()) != 0)
    throw TFailure{"cannot write " + Path + ": " + std::strerror(errno)};
}

// The reader's error, or the first rule the picture breaks.
void CheckPicture(const std::string& Png) {
  TPngImage Picture;
  TCustomMemoryStream Stream(Png.data(), static_cast<int64_t>(Png.size()));
  Picture.LoadFromStream(&Stream);
  CheckShowablePicture(Picture);
}

// The picture as the description's binary value: a 32-bit little-endian byte count, then the
// bytes, in upper-case hex, 64 digits a line, each line indented under the property.
std::string PictureHex(const std::string& Png) {
  std::string Bytes;
  Bytes.reserve(4 + Png.size());
  const uint32_t Count = static_cast<uint32_t>(Png.size());
  for (int I = 0; I < 4; ++I)
    Bytes.push_back(static_cast<char>(Count >> (8 * I)));
  Bytes += Png;

  static const char Digits[] = "0123456789ABCDEF";
  const size_t HexDigits = 2 * Bytes.size();
  const size_t Lines = (HexDigits + HexDigitsPerLine - 1) / HexDigitsPerLine;
  std::string Hex;
  Hex.reserve(HexDigits + Lines * (sizeof LineIndent));
  for (size_t I = 0; I < Bytes.size(); ++I) {
    if (I * 2 % HexDigitsPerLine == 0) {
      if (I != 0)
        Hex += '\n';
      Hex += LineIndent;
    }
    const auto B = static_cast<unsigned char>(Bytes[I]);
    Hex += Digits[B >> 4];
    Hex += Digits[B & 15];
  }
  return Hex;
}

std::string FillTemplate(const std::string& Template, const std::string& TemplatePath,
                         const std::string& Hex) {
  const size_t At = Template.find(PictureToken);
  if (At == std::string::npos || Template.find(PictureToken, At + 1) != std::string::npos)
    throw TFailure{TemplatePath + ": expected exactly one " + PictureToken};
  std::string Out;
  Out.reserve(Template.size() + Hex.size());
  Out.append(Template, 0, At);
  Out += Hex;
  Out.append(Template, At + sizeof PictureToken - 1);
  return Out;
}

// The description goes into the program through the assembler's .incbin: no compiler has to
// parse megabytes of array initialiser.
std::string LinkedResourceSource(const std::string& DfmPath, size_t DfmSize) {
  std::string Quoted;
  for (char C : DfmPath) {
    if (C == '"' || C == '\\')
      Quoted += "\\\\\\";
    Quoted += C;
  }
  return "// Generated at build time from the form description; do not edit.\n"
         "#include \"linked_resources.h\"\n\n"
         "extern \"C\" const unsigned char SplashTform1Data[];\n"
         "asm(\".section .rodata.SplashTform1Data,\\\"a\\\"\\n\"\n"
         "    \".balign 16\\n\"\n"
         "    \"SplashTform1Data:\\n\"\n"
         "    \".incbin \\\"" +
         Quoted +
         "\\\"\\n\"\n"
         "    \".previous\\n\");\n\n"
         "extern \"C\" const TLinkedResource SplashLinkedResources[] = {\n"
         "    {\"TFORM1\", SplashTform1Data, " +
         std::to_string(DfmSize) +
         "},\n"
         "    {nullptr, nullptr, 0},\n"
         "};\n";
}

int Run(std::vector<std::string> Args) {
  bool Checked = true;
  if (!Args.empty() && Args[0] == "--unchecked") {
    Checked = false;
    Args.erase(Args.begin());
  }
  if (Args.size() != 3 && Args.size() != 4) {
    std::fprintf(stderr, "usage: embed_form [--unchecked] TEMPLATE PICTURE OUT_DFM [OUT_CPP]\n");
    return 2;
  }
  const std::string& TemplatePath = Args[0];
  const std::string& PicturePath = Args[1];
  const std::string& DfmPath = Args[2];
  const std::string Png = ReadFile(PicturePath);
  if (Png.size() > UINT32_MAX)
    throw TFailure{"the splash picture " + PicturePath + " is refused: " + std::to_string(Png.size()) +
                   " bytes, more than a description's 32-bit byte count can hold"};
  if (Checked) {
    try {
      CheckPicture(Png);
    } catch (const Exception& E) {
      throw TFailure{"the splash picture " + PicturePath + " is refused: " + E.Message()};
    }
  }
  const std::string Dfm = FillTemplate(ReadFile(TemplatePath), TemplatePath, PictureHex(Png));
  WriteFile(DfmPath, Dfm);
  if (Args.size() == 4)
    WriteFile(Args[3], LinkedResourceSource(DfmPath, Dfm.size()));
  return 0;
}

} // namespace

int main(int argc, char** argv) {
  try {
    return Run(std::vector<std::string>(argv + 1, argv + argc));
  } catch (const TFailure& F) {
    std::fprintf(stderr, "embed_form: %s\n", F.Message.c_str());
  } catch (const std::exception& E) {
    std::fprintf(stderr, "embed_form: %s\n", E.what());
  }
  return 1;
}
