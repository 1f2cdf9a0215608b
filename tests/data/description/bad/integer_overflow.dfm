object Form1: TForm1
  Left = 464
  Top = 99999999999999999999999
end
