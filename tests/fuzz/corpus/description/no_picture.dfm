object Form1: TForm1
  BorderStyle = bsSingle
  Font.Style = []
  Scaled = True
  Visible = False
  object seLayeredSplashForm1: TseLayeredSplashForm
    PngImageStorage = nil
    PngImageIndex = -1
  end
  object sePngImageStorage1: TsePngImageStorage
    PngImages = <>
  end
end
