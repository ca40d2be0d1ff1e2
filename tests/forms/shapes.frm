VERSION 2.00
Begin Form frmShapes
   BackColor       =   &H00C0C0C0&
   BorderStyle     =   1  'Fixed Single
   Caption         =   "Hatched shapes"
   ClientHeight    =   4440
   ClientLeft      =   0
   ClientTop       =   0
   ClientWidth     =   5880
   Height          =   4845
   Left            =   0
   MaxButton       =   0   'False
   ScaleMode       =   3  'Pixel
   Top             =   0
   Width           =   6000
   Begin Shape shp00
      FillColor       =   &H00800000&
      FillStyle       =   2  'Horizontal Line
      Height          =   40
      Left            =   8
      Shape           =   0  'Rectangle
      Top             =   8
      Width           =   56
   End
   Begin Shape shp01
      FillColor       =   &H00800000&
      FillStyle       =   2  'Horizontal Line
      Height          =   40
      Left            =   72
      Shape           =   1  'Square
      Top             =   8
      Width           =   56
   End
   Begin Shape shp02
      FillColor       =   &H00800000&
      FillStyle       =   2  'Horizontal Line
      Height          =   40
      Left            =   136
      Shape           =   2  'Oval
      Top             =   8
      Width           =   56
   End
   Begin Shape shp03
      FillColor       =   &H00800000&
      FillStyle       =   2  'Horizontal Line
      Height          =   40
      Left            =   200
      Shape           =   3  'Circle
      Top             =   8
      Width           =   56
   End
   Begin Shape shp04
      FillColor       =   &H00800000&
      FillStyle       =   2  'Horizontal Line
      Height          =   40
      Left            =   264
      Shape           =   4  'Rounded Rectangle
      Top             =   8
      Width           =   56
   End
   Begin Shape shp05
      FillColor       =   &H00800000&
      FillStyle       =   2  'Horizontal Line
      Height          =   40
      Left            =   328
      Shape           =   5  'Rounded Square
      Top             =   8
      Width           =   56
   End
   Begin Shape shp10
      BackColor       =   &H0000FFFF&
      BackStyle       =   1  'Opaque
      FillColor       =   &H00008000&
      FillStyle       =   3  'Vertical Line
      Height          =   40
      Left            =   8
      Shape           =   0  'Rectangle
      Top             =   56
      Width           =   56
   End
   Begin Shape shp11
      BackColor       =   &H0000FFFF&
      BackStyle       =   1  'Opaque
      FillColor       =   &H00008000&
      FillStyle       =   3  'Vertical Line
      Height          =   40
      Left            =   72
      Shape           =   1  'Square
      Top             =   56
      Width           =   56
   End
   Begin Shape shp12
      BackColor       =   &H0000FFFF&
      BackStyle       =   1  'Opaque
      FillColor       =   &H00008000&
      FillStyle       =   3  'Vertical Line
      Height          =   40
      Left            =   136
      Shape           =   2  'Oval
      Top             =   56
      Width           =   56
   End
   Begin Shape shp13
      BackColor       =   &H0000FFFF&
      BackStyle       =   1  'Opaque
      FillColor       =   &H00008000&
      FillStyle       =   3  'Vertical Line
      Height          =   40
      Left            =   200
      Shape           =   3  'Circle
      Top             =   56
      Width           =   56
   End
   Begin Shape shp14
      BackColor       =   &H0000FFFF&
      BackStyle       =   1  'Opaque
      FillColor       =   &H00008000&
      FillStyle       =   3  'Vertical Line
      Height          =   40
      Left            =   264
      Shape           =   4  'Rounded Rectangle
      Top             =   56
      Width           =   56
   End
   Begin Shape shp15
      BackColor       =   &H0000FFFF&
      BackStyle       =   1  'Opaque
      FillColor       =   &H00008000&
      FillStyle       =   3  'Vertical Line
      Height          =   40
      Left            =   328
      Shape           =   5  'Rounded Square
      Top             =   56
      Width           =   56
   End
   Begin Shape shp20
      FillColor       =   &H00000080&
      FillStyle       =   4  'Upward Diagonal
      Height          =   40
      Left            =   8
      Shape           =   0  'Rectangle
      Top             =   104
      Width           =   56
   End
   Begin Shape shp21
      FillColor       =   &H00000080&
      FillStyle       =   4  'Upward Diagonal
      Height          =   40
      Left            =   72
      Shape           =   1  'Square
      Top             =   104
      Width           =   56
   End
   Begin Shape shp22
      FillColor       =   &H00000080&
      FillStyle       =   4  'Upward Diagonal
      Height          =   40
      Left            =   136
      Shape           =   2  'Oval
      Top             =   104
      Width           =   56
   End
   Begin Shape shp23
      FillColor       =   &H00000080&
      FillStyle       =   4  'Upward Diagonal
      Height          =   40
      Left            =   200
      Shape           =   3  'Circle
      Top             =   104
      Width           =   56
   End
   Begin Shape shp24
      FillColor       =   &H00000080&
      FillStyle       =   4  'Upward Diagonal
      Height          =   40
      Left            =   264
      Shape           =   4  'Rounded Rectangle
      Top             =   104
      Width           =   56
   End
   Begin Shape shp25
      FillColor       =   &H00000080&
      FillStyle       =   4  'Upward Diagonal
      Height          =   40
      Left            =   328
      Shape           =   5  'Rounded Square
      Top             =   104
      Width           =   56
   End
   Begin Shape shp30
      BorderColor     =   &H000000FF&
      BorderWidth     =   3
      FillColor       =   &H00800080&
      FillStyle       =   5  'Downward Diagonal
      Height          =   40
      Left            =   8
      Shape           =   0  'Rectangle
      Top             =   152
      Width           =   56
   End
   Begin Shape shp31
      BorderColor     =   &H000000FF&
      BorderWidth     =   3
      FillColor       =   &H00800080&
      FillStyle       =   5  'Downward Diagonal
      Height          =   40
      Left            =   72
      Shape           =   1  'Square
      Top             =   152
      Width           =   56
   End
   Begin Shape shp32
      BorderColor     =   &H000000FF&
      BorderWidth     =   3
      FillColor       =   &H00800080&
      FillStyle       =   5  'Downward Diagonal
      Height          =   40
      Left            =   136
      Shape           =   2  'Oval
      Top             =   152
      Width           =   56
   End
   Begin Shape shp33
      BorderColor     =   &H000000FF&
      BorderWidth     =   3
      FillColor       =   &H00800080&
      FillStyle       =   5  'Downward Diagonal
      Height          =   40
      Left            =   200
      Shape           =   3  'Circle
      Top             =   152
      Width           =   56
   End
   Begin Shape shp34
      BorderColor     =   &H000000FF&
      BorderWidth     =   3
      FillColor       =   &H00800080&
      FillStyle       =   5  'Downward Diagonal
      Height          =   40
      Left            =   264
      Shape           =   4  'Rounded Rectangle
      Top             =   152
      Width           =   56
   End
   Begin Shape shp35
      BorderColor     =   &H000000FF&
      BorderWidth     =   3
      FillColor       =   &H00800080&
      FillStyle       =   5  'Downward Diagonal
      Height          =   40
      Left            =   328
      Shape           =   5  'Rounded Square
      Top             =   152
      Width           =   56
   End
   Begin Shape shp40
      FillColor       =   &H00808000&
      FillStyle       =   6  'Cross
      Height          =   40
      Left            =   8
      Shape           =   0  'Rectangle
      Top             =   200
      Width           =   56
   End
   Begin Shape shp41
      FillColor       =   &H00808000&
      FillStyle       =   6  'Cross
      Height          =   40
      Left            =   72
      Shape           =   1  'Square
      Top             =   200
      Width           =   56
   End
   Begin Shape shp42
      FillColor       =   &H00808000&
      FillStyle       =   6  'Cross
      Height          =   40
      Left            =   136
      Shape           =   2  'Oval
      Top             =   200
      Width           =   56
   End
   Begin Shape shp43
      FillColor       =   &H00808000&
      FillStyle       =   6  'Cross
      Height          =   40
      Left            =   200
      Shape           =   3  'Circle
      Top             =   200
      Width           =   56
   End
   Begin Shape shp44
      FillColor       =   &H00808000&
      FillStyle       =   6  'Cross
      Height          =   40
      Left            =   264
      Shape           =   4  'Rounded Rectangle
      Top             =   200
      Width           =   56
   End
   Begin Shape shp45
      FillColor       =   &H00808000&
      FillStyle       =   6  'Cross
      Height          =   40
      Left            =   328
      Shape           =   5  'Rounded Square
      Top             =   200
      Width           =   56
   End
   Begin Shape shp50
      BorderStyle     =   0  'Transparent
      FillColor       =   &H00000000&
      FillStyle       =   7  'Diagonal Cross
      Height          =   40
      Left            =   8
      Shape           =   0  'Rectangle
      Top             =   248
      Width           =   56
   End
   Begin Shape shp51
      BorderStyle     =   0  'Transparent
      FillColor       =   &H00000000&
      FillStyle       =   7  'Diagonal Cross
      Height          =   40
      Left            =   72
      Shape           =   1  'Square
      Top             =   248
      Width           =   56
   End
   Begin Shape shp52
      BorderStyle     =   0  'Transparent
      FillColor       =   &H00000000&
      FillStyle       =   7  'Diagonal Cross
      Height          =   40
      Left            =   136
      Shape           =   2  'Oval
      Top             =   248
      Width           =   56
   End
   Begin Shape shp53
      BorderStyle     =   0  'Transparent
      FillColor       =   &H00000000&
      FillStyle       =   7  'Diagonal Cross
      Height          =   40
      Left            =   200
      Shape           =   3  'Circle
      Top             =   248
      Width           =   56
   End
   Begin Shape shp54
      BorderStyle     =   0  'Transparent
      FillColor       =   &H00000000&
      FillStyle       =   7  'Diagonal Cross
      Height          =   40
      Left            =   264
      Shape           =   4  'Rounded Rectangle
      Top             =   248
      Width           =   56
   End
   Begin Shape shp55
      BorderStyle     =   0  'Transparent
      FillColor       =   &H00000000&
      FillStyle       =   7  'Diagonal Cross
      Height          =   40
      Left            =   328
      Shape           =   5  'Rounded Square
      Top             =   248
      Width           =   56
   End
End
