object Form1: TForm1
  Left = -4
  Top = 1
  Width = 1283
  Caption = 'Velmora Ostrevin '
  Font.Height = -11
  Font.Style = []
  Ratio = 1.5
  Title = '다운로드'
  Items = (1 'x' (True nil) [fsBold])
  Columns = <
    item
      Width = 64
    end>
  WindowState = wsMaximized
  OnResize = FormResize
  object MainImage: TImage
    Picture.Data = {0954474946496D61676503000000474946}
  end
  inherited Save: TSaveDialog [1]
    Filter = 'Velmora  zip File (*.zip)|*.zip'
  end
end
