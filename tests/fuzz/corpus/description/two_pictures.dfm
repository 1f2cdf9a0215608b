object Form1: TForm1
  Caption = 'it''s'#13#10'two' + ' pictures'
  Color = $00FF8000
  Font.Style = [fsBold, fsItalic]
  Font.Color = clRed
  Position = poDesktopCenter
  OnClose = nil
  OnKeyDown = FormKeyDown
  object Store: TsePngImageStorage
    PngImages = <
      item
        Name = 'Picture0'
        PngImage.Data = {
          6D00000089504E470D0A1A0A0000000D49484452000000020000000208030000
          004568FD160000000C504C54450014283C5064788CA0B4C8DC058B3542000000
          0274524E5300809B2B4E180000000E49444154789C6360606460640200000E00
          059F97D85F0000000049454E44AE426082}
      end
      item
        Name = 'Picture1'
        PngImage.Data = {
          6300000089504E470D0A1A0A0000000D49484452000000020000000110000000
          0081D9FC150000000274524E5300007693CD3800000003744558746B0076CB04
          F3900000000D49444154789C636060E05F000000C300B081A27CC90000000049
          454E44AE426082}
      end>
    Left = -8
    Top = $10
  end
  object Splash: TseLayeredSplashForm
    OnShowAnimation = False
    PngImageStorage = Store
    PngImageIndex = 1
  end
end
