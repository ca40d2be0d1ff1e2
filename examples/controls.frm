VERSION 2.00
Begin Form frmAll
   BackColor       =   &H00C0C0C0&
   BorderStyle     =   3  'Fixed Double
   Caption         =   "Every standard control"
   ClientHeight    =   4800
   ClientWidth     =   7200
   Height          =   5200
   Left            =   0
   MaxButton       =   0   'False
   Top             =   0
   Width           =   7320
   Begin Label lblName
      Caption         =   "&Name:"
      Height          =   255
      Left            =   120
      TabIndex        =   0
      Top             =   150
      Width           =   735
   End
   Begin TextBox txtName
      Height          =   300
      Left            =   900
      TabIndex        =   1
      Text            =   "Ada"
      Top             =   120
      Width           =   2055
   End
   Begin CommandButton cmdOK
      Caption         =   "OK"
      Default         =   -1  'True
      Height          =   375
      Left            =   5880
      TabIndex        =   6
      Top             =   120
      Width           =   1215
   End
   Begin CommandButton cmdOff
      Caption         =   "Off"
      Enabled         =   0   'False
      Height          =   375
      Left            =   5880
      TabIndex        =   7
      Top             =   600
      Width           =   1215
   End
   Begin Frame fraSize
      Caption         =   "Size"
      Height          =   1215
      Left            =   120
      TabIndex        =   2
      Top             =   600
      Width           =   2055
      Begin OptionButton optSmall
         Caption         =   "Small"
         Height          =   255
         Left            =   120
         TabIndex        =   3
         Top             =   300
         Value           =   -1  'True
         Width           =   1215
      End
      Begin OptionButton optLarge
         Caption         =   "Large"
         Height          =   255
         Left            =   120
         TabIndex        =   4
         Top             =   660
         Width           =   1215
      End
   End
   Begin CheckBox chkBold
      Caption         =   "Bold"
      Height          =   255
      Left            =   2400
      TabIndex        =   5
      Top             =   600
      Value           =   1  'Checked
      Width           =   1215
   End
   Begin ListBox lstItems
      Height          =   1005
      Left            =   2400
      TabIndex        =   8
      Top             =   960
      Width           =   1455
   End
   Begin ComboBox cboKind
      Height          =   300
      Left            =   4080
      Style           =   0  'Dropdown Combo
      TabIndex        =   9
      Text            =   "Plain"
      Top             =   1080
      Width           =   1575
   End
   Begin HScrollBar hsbLevel
      Height          =   255
      LargeChange     =   10
      Left            =   120
      Max             =   100
      TabIndex        =   10
      Top             =   2040
      Value           =   25
      Width           =   3735
   End
   Begin VScrollBar vsbSide
      Height          =   1695
      Left            =   6840
      Max             =   10
      TabIndex        =   11
      Top             =   1080
      Value           =   10
      Width           =   255
   End
   Begin PictureBox picBox
      BackColor       =   &H00FFFFFF&
      Height          =   975
      Left            =   4080
      ScaleHeight     =   63
      ScaleMode       =   3  'Pixel
      ScaleWidth      =   103
      TabIndex        =   12
      Top             =   1560
      Width           =   1575
      Begin Shape shpDot
         BackStyle       =   1  'Opaque
         BackColor       =   &H000000FF&
         Height          =   30
         Left            =   8
         Shape           =   3  'Circle
         Top             =   8
         Width           =   30
      End
      Begin Line linCross
         BorderColor     =   &H00FF0000&
         BorderWidth     =   2
         X1              =   50
         X2              =   95
         Y1              =   10
         Y2              =   50
      End
   End
   Begin Image imgLogo
      BorderStyle     =   1  'Fixed Single
      Height          =   495
      Left            =   120
      Top             =   2400
      Width           =   855
   End
   Begin Shape shpBox
      FillColor       =   &H0000FF00&
      FillStyle       =   6  'Cross
      Height          =   495
      Left            =   1080
      Top             =   2400
      Width           =   1095
   End
   Begin Data datBooks
      Caption         =   "Books"
      Height          =   300
      Left            =   2400
      Top             =   2640
      Width           =   3255
   End
   Begin Grid grdTable
      Cols            =   4
      Height          =   1215
      Left            =   120
      Rows            =   5
      TabIndex        =   13
      Top             =   3000
      Width           =   2895
   End
   Begin DriveListBox drvDisk
      Height          =   315
      Left            =   3240
      TabIndex        =   14
      Top             =   3120
      Width           =   1935
   End
   Begin DirListBox dirFolders
      Height          =   915
      Left            =   3240
      TabIndex        =   15
      Top             =   3600
      Width           =   1935
   End
   Begin FileListBox filFiles
      Height          =   1065
      Left            =   5400
      TabIndex        =   16
      Top             =   3120
      Width           =   1695
   End
   Begin Timer tmrTick
      Interval        =   1000
      Left            =   6600
      Top             =   4320
   End
End
