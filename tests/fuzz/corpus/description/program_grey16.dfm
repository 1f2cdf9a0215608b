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
          6C00000089504E470D0A1A0A0000000D49484452000000030000000210000000
          00E88FE5850000000274524E5300007693CD3800000003744558746B0076CB04
          F3900000001649444154789C636060E05F20EFC0C0C0C8BF50DE11000CAD0220
          905823C60000000049454E44AE426082}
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
