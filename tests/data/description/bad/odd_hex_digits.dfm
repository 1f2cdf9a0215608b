object Form1: TForm1
  Left = 464
  object seImageList1: TsePngImageList
    PngImages = <
      item
        PngImage.Data = {
          ABC}
      end>
  end
end
