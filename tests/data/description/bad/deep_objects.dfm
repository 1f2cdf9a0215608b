object Form1: TForm1
  Left = 464
  object O0: TForm1
  object O1: TForm1
  object O2: TForm1
  object O3: TForm1
  object O4: TForm1
  object O5: TForm1
  object O6: TForm1
  object O7: TForm1
  object O8: TForm1
  object O9: TForm1
  object O10: TForm1
  object O11: TForm1
  object O12: TForm1
  object O13: TForm1
  object O14: TForm1
  object O15: TForm1
  object O16: TForm1
  object O17: TForm1
  object O18: TForm1
  object O19: TForm1
  object O20: TForm1
  object O21: TForm1
  object O22: TForm1
  object O23: TForm1
  object O24: TForm1
  object O25: TForm1
  object O26: TForm1
  object O27: TForm1
  object O28: TForm1
  object O29: TForm1
  object O30: TForm1
  object O31: TForm1
  object O32: TForm1
  object O33: TForm1
  object O34: TForm1
  object O35: TForm1
  object O36: TForm1
  object O37: TForm1
  object O38: TForm1
  object O39: TForm1
  object O40: TForm1
  object O41: TForm1
  object O42: TForm1
  object O43: TForm1
  object O44: TForm1
  object O45: TForm1
  object O46: TForm1
  object O47: TForm1
  object O48: TForm1
  object O49: TForm1
  object O50: TForm1
  object O51: TForm1
  object O52: TForm1
  object O53: TForm1
  object O54: TForm1
  object O55: TForm1
  object O56: TForm1
  object O57: TForm1
  object O58: TForm1
  object O59: TForm1
  object O60: TForm1
  object O61: TForm1
  object O62: TForm1
  object O63: TForm1
  object O64: TForm1
  object O65: TForm1
  object O66: TForm1
  object O67: TForm1
  object O68: TForm1
  object O69: TForm1
  object O70: TForm1
  object O71: TForm1
  object O72: TForm1
  object O73: TForm1
  object O74: TForm1
  object O75: TForm1
  object O76: TForm1
  object O77: TForm1
  object O78: TForm1
  object O79: TForm1
  object O80: TForm1
  object O81: TForm1
  object O82: TForm1
  object O83: TForm1
  object O84: TForm1
  object O85: TForm1
  object O86: TForm1
  object O87: TForm1
  object O88: TForm1
  object O89: TForm1
  object O90: TForm1
  object O91: TForm1
  object O92: TForm1
  object O93: TForm1
  object O94: TForm1
  object O95: TForm1
  object O96: TForm1
  object O97: TForm1
  object O98: TForm1
  object O99: TForm1
  end
  end
  end
  end
  end
  end
  end
  end
  end
  end
  end
  end
  end
  end
  end
  end
  end
  end
  end
  end
  end
  end
  end
  end
  end
  end
  end
  end
  end
  end
  end
  end
  end
  end
  end
  end
  end
  end
  end
  end
  end
  end
  end
  end
  end
  end
  end
  end
  end
  end
  end
  end
  end
  end
  end
  end
  end
  end
  end
  end
  end
  end
  end
  end
  end
  end
  end
  end
  end
  end
  end
  end
  end
  end
  end
  end
  end
  end
  end
  end
  end
  end
  end
  end
  end
  end
  end
  end
  end
  end
  end
  end
  end
  end
  end
  end
  end
  end
  end
  end
end
