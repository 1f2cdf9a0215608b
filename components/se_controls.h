// Turns the form that owns it into a per-pixel-alpha splash window that fades in and out.
#pragma once
#include <cstdint>
#include <memory>

#include "classes.h"
#include "forms.h"
#include "se_bitmap.h"
#include "se_pngimagelist.h"

class TseLayeredSplashForm : public TComponent {
  SPLASH_CLASS(TseLayeredSplashForm)
public:
  // Hooks the owner form's messages and makes its window layered; an owner that is not a form
  // raises the invalid-cast error.
  explicit TseLayeredSplashForm(TComponent* AOwner);
  // Frees the buffer and gives the form its own message handler back.
  ~TseLayeredSplashForm() override;

  void Loaded() override;
  void Notification(TComponent* AComponent, TOperation Operation) override;

  bool OnShowAnimation() const { return FOnShowAnimation; }
  void SetOnShowAnimation(bool Value) { FOnShowAnimation = Value; }
  bool OnHideAnimation() const { return FOnHideAnimation; }
  void SetOnHideAnimation(bool Value) { FOnHideAnimation = Value; }
  TsePngImageStorage* PngImageStorage() const { return FPngImageStorage; }
  // Also asks to be told when the storage is freed, so the reference never dangles.
  void SetPngImageStorage(TsePngImageStorage* Value);
  int32_t PngImageIndex() const { return FPngImageIndex; }
  void SetPngImageIndex(int32_t Value) { FPngImageIndex = Value; }

  TCustomForm* Form() const { return FForm; }
  TseBitmap* GetBuffer() const { return Buffer.get(); }
  bool FormVisible() const { return FFormVisible; }
  // Pushes the buffer to the window at constant opacity Value (0-255); what the fades and the first
  // frame use, and what the launcher's status drawing redraws through.
  void SetLayeredAlpha(int Value);

  static void RegisterClasses();

private:
  void LayeredWndProc(TMessage& Message);
  void UpdateLayeredImage();
  void FadeIn();
  void FadeOut();

  TCustomForm* FForm = nullptr;
  TWndMethod OldWindowProc;
  bool FOnShowAnimation = false;
  bool FOnHideAnimation = false;
  TsePngImageStorage* FPngImageStorage = nullptr;
  int32_t FPngImageIndex = -1;
  std::unique_ptr<TseBitmap> Buffer;
  bool FFormVisible = false;
};

// Copies the picture's colour and alpha into the buffer, each colour premultiplied by its alpha
// (so never above it). A picture without an alpha channel takes the alpha its tRNS chunk gives
// (opaque without one).
void PngToBuffer(TseBitmap* Buffer, TsePngImage* Picture);
