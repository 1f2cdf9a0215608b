object Form1: TForm1
  Left = 464
  Top = 294
  BorderStyle = bsNone
  Caption = 'Form1'
  ClientHeight = 182
  ClientWidth = 412
  Color = clBtnFace
  Font.Charset = DEFAULT_CHARSET
  Font.Color = clWindowText
  Font.Height = -11
  Font.Name = 'MS Sans Serif'
  Font.Style = []
  FormStyle = fsStayOnTop
  Position = poScreenCenter
  Scaled = False
  Visible = True
  OnClick = FormClick
  OnKeyDown = FormKeyDown
  TextHeight = 13
  object sePngImageStorage1: TsePngImageStorage
    PngImages = <
      item
        Name = 'PngImage0'
        PngImage.Data = {
          7100000089504E470D0A1A0A0000000D49484452000000040000000408060000
          00A9F19E7E0000003849444154789C158B411100200CC3220C11C8D9B3522662
          C27000E1916B2FD70261915B3276D8B94B6A8731A1151DCA9CFEE278392E64EC
          0F9D9C1F17558551D80000000049454E44AE426082}
      end>
    Left = 72
    Top = 8
  end
  object seLayeredSplashForm1: TseLayeredSplashForm
    OnShowAnimation = True
    OnHideAnimation = True
    PngImageStorage = sePngImageStorage1
    PngImageIndex = 0
    Left = 24
    Top = 8
  end
end
