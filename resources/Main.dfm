object Form1: TForm1
  Left = -4
  Top = 1
  Width = 1283
  Height = 988
  Caption = 'Velmora Ostrevin '
  Color = clBtnFace
  Font.Charset = DEFAULT_CHARSET
  Font.Color = clWindowText
  Font.Height = -11
  Font.Name = 'MS Sans Serif'
  Font.Style = []
  OldCreateOrder = False
  WindowState = wsMaximized
  OnResize = FormResize
  PixelsPerInch = 96
  TextHeight = 13
  object MainImage: TImage
    Left = 0
    Top = 0
    Width = 1273
    Height = 958
    Picture.Data = {TGIFImage 'background.gif'}
  end
  object control: TImage
    Left = 286
    Top = 165
    Width = 700
    Height = 628
  end
  object SelectImage: TImage
    Left = 314
    Top = 235
    Width = 650
    Height = 491
    HelpType = htKeyword
    AutoSize = True
    Picture.Data = {TGIFImage 'menu_kor.gif'}
    Visible = False
  end
  object womanImage: TImage
    Left = 807
    Top = 672
    Width = 66
    Height = 18
    Cursor = crHandPoint
    OnClick = womanImageClick
  end
  object manImage: TImage
    Left = 655
    Top = 672
    Width = 45
    Height = 18
    Cursor = crHandPoint
    OnClick = manImageClick
  end
  object childbabyImage: TImage
    Left = 655
    Top = 700
    Width = 50
    Height = 18
    Cursor = crHandPoint
    OnClick = childbabyImageClick
  end
  object title: TImage
    Left = 682
    Top = 621
    Width = 276
    Height = 34
    Cursor = crHandPoint
    OnClick = titleClick
  end
  object childbabyImage1: TImage
    Left = 807
    Top = 700
    Width = 53
    Height = 17
    Cursor = crHandPoint
    OnClick = childbabyImageClick
  end
  object back: TSpeedButton
    Left = 478
    Top = 816
    Width = 100
    Height = 28
    Cursor = crHandPoint
    Caption = 'Back'
    Font.Charset = ANSI_CHARSET
    Font.Color = clGray
    Font.Height = -19
    Font.Name = 'Franklin Gothic Medium'
    Font.Style = []
    ParentFont = False
    OnClick = backClick
  end
  object close: TSpeedButton
    Left = 688
    Top = 816
    Width = 100
    Height = 28
    Cursor = crHandPoint
    Caption = 'Close'
    Font.Charset = ANSI_CHARSET
    Font.Color = clGray
    Font.Height = -19
    Font.Name = 'Franklin Gothic Medium'
    Font.Style = []
    ParentFont = False
    OnClick = closeClick
  end
  object SelectImage_eng: TImage
    Left = 314
    Top = 232
    Width = 650
    Height = 484
    HelpType = htKeyword
    AutoSize = True
    Picture.Data = {TGIFImage 'menu_eng.gif'}
    Visible = False
  end
  object start: TImage
    Left = 314
    Top = 232
    Width = 650
    Height = 504
    AutoSize = True
    Picture.Data = {TGIFImage 'start.gif'}
  end
  object title_eng: TImage
    Left = 695
    Top = 626
    Width = 268
    Height = 32
    Cursor = crHandPoint
    OnClick = titleClick
  end
  object manImage_eng: TImage
    Left = 743
    Top = 669
    Width = 40
    Height = 16
    Cursor = crHandPoint
    OnClick = manImageClick
  end
  object womanImage_eng: TImage
    Left = 849
    Top = 669
    Width = 58
    Height = 16
    Cursor = crHandPoint
    OnClick = womanImageClick
  end
  object childbabyImage_eng: TImage
    Left = 743
    Top = 688
    Width = 46
    Height = 16
    Cursor = crHandPoint
    OnClick = childbabyImageClick
  end
  object childbabyImage1_eng: TImage
    Left = 849
    Top = 688
    Width = 50
    Height = 16
    Cursor = crHandPoint
    OnClick = childbabyImageClick
  end
  object b_korean: TImage
    Left = 612
    Top = 613
    Width = 144
    Height = 29
    Cursor = crHandPoint
    OnClick = b_koreanClick
  end
  object b_english: TImage
    Left = 779
    Top = 613
    Width = 147
    Height = 29
    Cursor = crHandPoint
    OnClick = b_englishClick
  end
  object ShowPanel: TPanel
    Left = 286
    Top = 165
    Width = 700
    Height = 628
    TabOrder = 1
    Visible = False
  end
  object MediaPlayer1: TMediaPlayer
    Left = 224
    Top = 880
    Width = 253
    Height = 30
    Display = ShowPanel
    Visible = False
    TabOrder = 0
  end
  object ShockwaveFlash1: TShockwaveFlash
    Left = 992
    Top = 176
    Width = 193
    Height = 193
    TabOrder = 2
    ControlData = {
      4F564643010001010100FFFFFFFF000000000000000000000000000000000000
      0000000000000000000000000000000000000000000000000000000000000000
      0000000000000000000000000000000000000000000000000000000000000000
      0000000000000000000000000000000000000000000000000000000000000000
      0000000000000000000000000000000000000000000000000000000000000000
      0000000000000000000000000000000000000000000000000000000000000000
      0000000000000000}
  end
  object Timer1: TTimer
    Interval = 100
    OnTimer = Timer1Timer
    Left = 272
    Top = 840
  end
  object Save: TSaveDialog
    FileName = 'ostrevin.zip'
    Filter = 'Velmora  zip File (*.zip)|*.zip'
    Title = 'Download'
    Left = 312
    Top = 840
  end
end
