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
          A800000089504E470D0A1A0A0000000D49484452000000080000000808020000
          013C6A194A0000006F49444154789C158D491100300803511225285925288912
          94445129333C72571535F735CC505DECA11EF65035DD4CB37D60E965965D4A05
          858B9C5B0D8D9B9C4D0383875C8116162FB94C0989168811162BA2133E730DFF
          2EED9F21375046A6FDB931366BE2138242E7DB26386C487809064B01BE9730F0
          0000000049454E44AE426082}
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
