object Form1: TForm1
  Left = 464
  Caption = 'Form1
end
