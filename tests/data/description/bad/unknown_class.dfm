object Form1: TForm1
  Left = 464
  object X: TNoSuchClass
  end
end
