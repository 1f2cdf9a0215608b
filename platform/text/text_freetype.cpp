// The Linux text machinery: fontconfig finds the fonts, HarfBuzz shapes, FreeType rasterises.
// All three are opened with dlopen at the first line drawn, so a splash that shows no text pays
// nothing for them.
#include <dlfcn.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include <hb-ft.h>
#include <hb.h>

#include "text_engine.h"

namespace StatusText {
namespace {

#define SPLASH_TEXT_FUNCTIONS(X)                                                                             \
  X(Fc, FcInitLoadConfigAndFonts)                                                                            \
  X(Fc, FcConfigDestroy)                                                                                     \
  X(Fc, FcPatternCreate)                                                                                     \
  X(Fc, FcPatternDestroy)                                                                                    \
  X(Fc, FcPatternAddString)                                                                                  \
  X(Fc, FcPatternGetString)                                                                                  \
  X(Fc, FcPatternGetInteger)                                                                                 \
  X(Fc, FcPatternGetDouble)                                                                                  \
  X(Fc, FcPatternGetCharSet)                                                                                 \
  X(Fc, FcConfigSubstitute)                                                                                  \
  X(Fc, FcDefaultSubstitute)                                                                                 \
  X(Fc, FcFontSort)                                                                                          \
  X(Fc, FcFontSetDestroy)                                                                                    \
  X(Fc, FcCharSetHasChar)                                                                                    \
  X(Ft, FT_Init_FreeType)                                                                                    \
  X(Ft, FT_Done_FreeType)                                                                                    \
  X(Ft, FT_New_Face)                                                                                         \
  X(Ft, FT_Done_Face)                                                                                        \
  X(Ft, FT_Set_Pixel_Sizes)                                                                                  \
  X(Ft, FT_Load_Glyph)                                                                                       \
  X(Ft, FT_Render_Glyph)                                                                                     \
  X(Hb, hb_ft_font_create_referenced)                                                                        \
  X(Hb, hb_font_destroy)                                                                                     \
  X(Hb, hb_buffer_create)                                                                                    \
  X(Hb, hb_buffer_destroy)                                                                                   \
  X(Hb, hb_buffer_clear_contents)                                                                            \
  X(Hb, hb_buffer_add_utf32)                                                                                 \
  X(Hb, hb_buffer_set_direction)                                                                             \
  X(Hb, hb_buffer_guess_segment_properties)                                                                  \
  X(Hb, hb_buffer_get_glyph_infos)                                                                           \
  X(Hb, hb_buffer_get_glyph_positions)                                                                       \
  X(Hb, hb_shape)                                                                                            \
  X(Hb, hb_unicode_funcs_get_default)                                                                        \
  X(Hb, hb_unicode_script)                                                                                   \
  X(Hb, hb_script_get_horizontal_direction)

// The libraries and the functions taken from them; loaded once, kept for the process's life.
struct TLibs {
#define SPLASH_TEXT_FIELD(Lib, Name) decltype(&::Name) Name = nullptr;
  SPLASH_TEXT_FUNCTIONS(SPLASH_TEXT_FIELD)
#undef SPLASH_TEXT_FIELD
  std::string Error;
};

const TLibs& Libs() {
  static const TLibs L = [] {
    TLibs R;
    void* Fc = dlopen("libfontconfig.so.1", RTLD_NOW | RTLD_LOCAL);
    void* Ft = dlopen("libfreetype.so.6", RTLD_NOW | RTLD_LOCAL);
    void* Hb = dlopen("libharfbuzz.so.0", RTLD_NOW | RTLD_LOCAL);
    if (!Fc || !Ft || !Hb) {
      R.Error = std::string("cannot load the text libraries (fontconfig, FreeType, HarfBuzz): ") + dlerror();
      return R;
    }
#define SPLASH_TEXT_LOAD(Lib, Name)                                                                          \
  if (!R.Error.empty()) {                                                                                    \
  } else if (void* P = dlsym(Lib, #Name)) {                                                                  \
    R.Name = reinterpret_cast<decltype(R.Name)>(P);                                                          \
  } else {                                                                                                   \
    R.Error = "the text libraries lack " #Name;                                                              \
  }
    SPLASH_TEXT_FUNCTIONS(SPLASH_TEXT_LOAD)
#undef SPLASH_TEXT_LOAD
    return R;
  }();
  return L;
}

// One font of the fallback list, opened when a character first needs it.
struct TFace {
  std::string File;
  int Index = 0;
  FcCharSet* Chars = nullptr; // owned by the font set
  FT_Face Face = nullptr;
  hb_font_t* Font = nullptr;
  bool Tried = false;
};

struct TGlyph {
  size_t Face;
  unsigned Id;
  int X, Y; // pen position plus offset, 26.6 pixels, y up
};

// A run of characters in one font and one direction, with its level in the bidirectional order.
struct TRun {
  size_t Start, End, Face;
  hb_direction_t Direction;
  int Level;
};

class TFreeTypeEngine final : public TTextPainter::TEngine {
public:
  ~TFreeTypeEngine() override {
    const TLibs& L = Libs();
    if (Buffer)
      L.hb_buffer_destroy(Buffer);
    for (TFace& F : Faces) {
      if (F.Font)
        L.hb_font_destroy(F.Font); // also lets go of the FreeType face
      else if (F.Face)
        L.FT_Done_Face(F.Face);
    }
    if (Set)
      L.FcFontSetDestroy(Set);
    if (Config)
      L.FcConfigDestroy(Config);
    if (Library)
      L.FT_Done_FreeType(Library);
  }

  bool Open(const TFont& Font, int Dpi, std::string* Error) {
    const TLibs& L = Libs();
    if (!L.Error.empty()) {
      *Error = L.Error;
      return false;
    }
    if (L.FT_Init_FreeType(&Library) != 0) {
      *Error = "FreeType could not start";
      return false;
    }
    Config = L.FcInitLoadConfigAndFonts();
    if (!Config) {
      *Error = "fontconfig could not load its configuration";
      return false;
    }
    FcPattern* P = L.FcPatternCreate();
    const std::string Family = Font.Family.empty() ? "sans-serif" : Font.Family;
    L.FcPatternAddString(P, FC_FAMILY, reinterpret_cast<const FcChar8*>(Family.c_str()));
    L.FcConfigSubstitute(Config, P, FcMatchPattern);
    double ConfigDpi = 0;
    if (Dpi <= 0)
      Dpi = L.FcPatternGetDouble(P, FC_DPI, 0, &ConfigDpi) == FcResultMatch && ConfigDpi > 0
                ? static_cast<int>(ConfigDpi)
                : 96;
    L.FcDefaultSubstitute(P);
    double Points = Font.Points;
    if (Points <= 0 && L.FcPatternGetDouble(P, FC_SIZE, 0, &Points) != FcResultMatch)
      Points = 12;
    // Rounded here, not by std::lround: that was the program's one call into libm, a shared
    // library then loaded and relocated at every start (292 KB resident) for nothing else.
    const double Pixels = Points * Dpi / 72.0;
    PixelSize = Pixels >= 1.5 ? static_cast<int>(std::min(Pixels, 1e6) + 0.5) : 1;
    FcResult Result;
    Set = L.FcFontSort(Config, P, FcTrue, nullptr, &Result);
    L.FcPatternDestroy(P);
    if (Set)
      for (int I = 0; I < Set->nfont; ++I) {
        TFace F;
        FcChar8* File = nullptr;
        if (L.FcPatternGetString(Set->fonts[I], FC_FILE, 0, &File) != FcResultMatch)
          continue;
        F.File = reinterpret_cast<const char*>(File);
        L.FcPatternGetInteger(Set->fonts[I], FC_INDEX, 0, &F.Index);
        L.FcPatternGetCharSet(Set->fonts[I], FC_CHARSET, 0, &F.Chars);
        Faces.push_back(F);
      }
    // The first font that opens is the line's own: its height and the glyph for what no font has.
    for (size_t I = 0; I < Faces.size(); ++I)
      if (Ready(I)) {
        Primary = I;
        FT_Size_Metrics& M = Faces[I].Face->size->metrics;
        Ascent = static_cast<int>((M.ascender + 63) >> 6);
        LineHeight = std::max(1, Ascent + static_cast<int>((-M.descender + 63) >> 6));
        Buffer = L.hb_buffer_create();
        return true;
      }
    *Error = "fontconfig found no usable font for '" + Family + "'";
    return false;
  }

  int Measure(const std::u32string& Text) override {
    std::vector<TGlyph> Glyphs;
    return (Layout(Text, &Glyphs) + 63) >> 6;
  }

  void Rasterise(const std::u32string& Text, TMask* Out) override {
    const TLibs& L = Libs();
    std::vector<TGlyph> Glyphs;
    Out->Width = (Layout(Text, &Glyphs) + 63) >> 6;
    Out->Height = LineHeight;
    Out->Alpha.assign(static_cast<size_t>(Out->Width) * static_cast<size_t>(Out->Height), 0);
    for (const TGlyph& G : Glyphs) {
      FT_Face Face = Faces[G.Face].Face;
      if (L.FT_Load_Glyph(Face, G.Id, FT_LOAD_DEFAULT | FT_LOAD_TARGET_LIGHT) != 0 ||
          L.FT_Render_Glyph(Face->glyph, FT_RENDER_MODE_NORMAL) != 0)
        continue;
      const FT_Bitmap& B = Face->glyph->bitmap;
      const int Left = ((G.X + 32) >> 6) + Face->glyph->bitmap_left;
      const int Top = Ascent - ((G.Y + 32) >> 6) - Face->glyph->bitmap_top;
      for (int Row = 0; Row < static_cast<int>(B.rows); ++Row) {
        const int Y = Top + Row;
        if (Y < 0 || Y >= Out->Height)
          continue;
        const unsigned char* Src = B.buffer + static_cast<ptrdiff_t>(Row) * B.pitch;
        uint8_t* Dst = &Out->Alpha[static_cast<size_t>(Y) * static_cast<size_t>(Out->Width)];
        for (int Col = 0; Col < static_cast<int>(B.width); ++Col) {
          const int X = Left + Col;
          if (X < 0 || X >= Out->Width)
            continue;
          uint8_t V = 0;
          if (B.pixel_mode == FT_PIXEL_MODE_GRAY)
            V = static_cast<uint8_t>(B.num_grays == 256 ? Src[Col] : Src[Col] * 255 / (B.num_grays - 1));
          else if (B.pixel_mode == FT_PIXEL_MODE_MONO)
            V = (Src[Col >> 3] & (0x80 >> (Col & 7))) ? 255 : 0;
          Dst[X] = std::max(Dst[X], V);
        }
      }
    }
  }

private:
  // Opens font I at the line's size; false for one that cannot be (a broken file, a bitmap font).
  bool Ready(size_t I) {
    TFace& F = Faces[I];
    if (!F.Tried) {
      F.Tried = true;
      const TLibs& L = Libs();
      if (L.FT_New_Face(Library, F.File.c_str(), F.Index, &F.Face) != 0) {
        F.Face = nullptr;
      } else if (!FT_IS_SCALABLE(F.Face) ||
                 L.FT_Set_Pixel_Sizes(F.Face, 0, static_cast<FT_UInt>(PixelSize)) != 0) {
        L.FT_Done_Face(F.Face);
        F.Face = nullptr;
      } else {
        F.Font = L.hb_ft_font_create_referenced(F.Face);
        L.FT_Done_Face(F.Face); // the HarfBuzz font holds its own reference
      }
    }
    return F.Font != nullptr;
  }

  // The font for C: Current when it has C, else the first in the list that does, else the line's own.
  size_t FaceFor(char32_t C, size_t Current) {
    const TLibs& L = Libs();
    auto Has = [&](size_t I) { return Faces[I].Chars && L.FcCharSetHasChar(Faces[I].Chars, C) && Ready(I); };
    if (Current < Faces.size() && Has(Current))
      return Current;
    for (size_t I = 0; I < Faces.size(); ++I)
      if (Has(I))
        return I;
    return Primary;
  }

  // The strong direction of C's script, or HB_DIRECTION_INVALID for a neutral character.
  hb_direction_t DirectionOf(char32_t C) {
    const TLibs& L = Libs();
    hb_script_t S = L.hb_unicode_script(L.hb_unicode_funcs_get_default(), C);
    if (S == HB_SCRIPT_COMMON || S == HB_SCRIPT_INHERITED || S == HB_SCRIPT_UNKNOWN)
      return HB_DIRECTION_INVALID;
    return L.hb_script_get_horizontal_direction(S);
  }

  // Splits the line into runs of one font and one direction and puts them in visual order (a
  // simplified bidirectional order: the paragraph takes its first strong character's direction,
  // digits inside right-to-left text stay left-to-right); returns the line's width in 26.6.
  long Layout(const std::u32string& Text, std::vector<TGlyph>* Glyphs) {
    const TLibs& L = Libs();
    hb_direction_t Paragraph = HB_DIRECTION_LTR;
    for (char32_t C : Text)
      if (hb_direction_t D = DirectionOf(C); D != HB_DIRECTION_INVALID) {
        Paragraph = D;
        break;
      }
    const int Base = Paragraph == HB_DIRECTION_RTL ? 1 : 0;
    std::vector<TRun> Runs;
    hb_direction_t Context = Paragraph;
    size_t Face = Primary;
    for (size_t I = 0; I < Text.size(); ++I) {
      const char32_t C = Text[I];
      hb_direction_t D = DirectionOf(C);
      int Level;
      if (C >= U'0' && C <= U'9' && Context == HB_DIRECTION_RTL) {
        D = HB_DIRECTION_LTR;
        Level = 2;
      } else {
        if (D == HB_DIRECTION_INVALID)
          D = Runs.empty() ? Context : Runs.back().Direction;
        else
          Context = D;
        Level = D == HB_DIRECTION_RTL ? 1 : (Base == 1 ? 2 : 0);
      }
      Face = FaceFor(C, Runs.empty() ? Primary : Runs.back().Face);
      if (!Runs.empty() && Runs.back().Face == Face && Runs.back().Direction == D &&
          Runs.back().Level == Level)
        Runs.back().End = I + 1;
      else
        Runs.push_back({I, I + 1, Face, D, Level});
    }
    // Reverses each stretch of runs at or above every odd level from the highest down.
    int High = 0;
    for (const TRun& R : Runs)
      High = std::max(High, R.Level);
    for (int Lv = High; Lv >= 1; --Lv)
      for (size_t I = 0; I < Runs.size();) {
        if (Runs[I].Level < Lv) {
          ++I;
          continue;
        }
        size_t J = I;
        while (J < Runs.size() && Runs[J].Level >= Lv)
          ++J;
        std::reverse(Runs.begin() + static_cast<ptrdiff_t>(I), Runs.begin() + static_cast<ptrdiff_t>(J));
        I = J;
      }
    long Pen = 0;
    for (const TRun& R : Runs) {
      L.hb_buffer_clear_contents(Buffer);
      L.hb_buffer_add_utf32(Buffer, reinterpret_cast<const uint32_t*>(Text.data()),
                            static_cast<int>(Text.size()), static_cast<unsigned>(R.Start),
                            static_cast<int>(R.End - R.Start));
      L.hb_buffer_set_direction(Buffer, R.Direction);
      L.hb_buffer_guess_segment_properties(Buffer);
      L.hb_shape(Faces[R.Face].Font, Buffer, nullptr, 0);
      unsigned N = 0;
      const hb_glyph_info_t* Info = L.hb_buffer_get_glyph_infos(Buffer, &N);
      const hb_glyph_position_t* Pos = L.hb_buffer_get_glyph_positions(Buffer, nullptr);
      for (unsigned G = 0; G < N; ++G) {
        Glyphs->push_back(
            {R.Face, Info[G].codepoint, static_cast<int>(Pen + Pos[G].x_offset), Pos[G].y_offset});
        Pen += Pos[G].x_advance;
      }
    }
    return std::max(Pen, 0L);
  }

  FT_Library Library = nullptr;
  FcConfig* Config = nullptr;
  FcFontSet* Set = nullptr;
  std::vector<TFace> Faces;
  size_t Primary = 0;
  int PixelSize = 16;
  int Ascent = 0;
  int LineHeight = 1;
  hb_buffer_t* Buffer = nullptr;
};

} // namespace

std::unique_ptr<TTextPainter::TEngine> CreateTextEngine(const TFont& Font, int Dpi, std::string* Error) {
  auto E = std::make_unique<TFreeTypeEngine>();
  if (!E->Open(Font, Dpi, Error))
    return nullptr;
  return E;
}

} // namespace StatusText
