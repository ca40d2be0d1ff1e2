VERSION 2.00
Begin Form frmShop
   Caption         =   "Corner Shop"
   ClientHeight    =   3000
   ClientWidth     =   5400
   Height          =   3405
   Left            =   0
   Top             =   0
   Width           =   5520
   Begin Frame fraWindow
      Caption         =   "&Window"
      Height          =   2175
      Left            =   120
      TabIndex        =   0
      Top             =   120
      Width           =   5175
      Begin PictureBox picBoard
         BackColor       =   &H00808000&
         Height          =   1695
         Left            =   120
         ScaleHeight     =   111
         ScaleMode       =   3  'Pixel
         ScaleWidth      =   321
         TabIndex        =   1
         Top             =   360
         Width           =   4935
         Begin Frame fraSign
            BackColor       =   &H00808000&
            Caption         =   "Today"
            ForeColor       =   &H00FFFFFF&
            Height          =   80
            Left            =   8
            TabIndex        =   2
            Top             =   8
            Width           =   300
            Begin Lumaro ledToday
               Caption         =   "Fresh bread"
               Height          =   855
               LedType         =   3  'Normal
               Left            =   120
               Length          =   38
               Top             =   300
               Width           =   4200
            End
         End
      End
   End
   Begin Label lblHours
      Alignment       =   1  'Right Justify
      BackStyle       =   0  'Transparent
      Caption         =   "Open 9 to 5"
      FontItalic      =   -1  'True
      Height          =   255
      Left            =   120
      TabIndex        =   3
      Top             =   2520
      Width           =   2295
   End
   Begin CommandButton cmdQuit
      Cancel          =   -1  'True
      Caption         =   "&Quit"
      Height          =   375
      Left            =   4080
      TabIndex        =   4
      Top             =   2460
      Width           =   1215
   End
   Begin Menu mnuFile
      Caption         =   "&File"
   End
End
