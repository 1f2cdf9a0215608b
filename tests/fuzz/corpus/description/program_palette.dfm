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
          7300000089504E470D0A1A0A0000000D49484452000000050000000308030000
          006CE835CA0000000C504C54450014283C5064788CA0B4C8DC058B3542000000
          0274524E5300809B2B4E180000001449444154789C63606064626600138C0C20
          82090000C500165BED836B0000000049454E44AE426082}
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
