// A drawing surface bound to a device context.
#pragma once
#include "classes.h"

// Declared the way the Windows headers do, so both those headers and ours name the same type.
struct HDC__;
typedef HDC__* HDC;

class TCanvas : public TPersistent {
  SPLASH_CLASS(TCanvas)
public:
  TCanvas() = default;
  explicit TCanvas(HDC DC) : FHandle(DC) {}
  HDC Handle() const { return FHandle; }
  // Binds the canvas to another device context (nullptr detaches it).
  void SetHandle(HDC DC) { FHandle = DC; }

private:
  HDC FHandle = nullptr;
};
