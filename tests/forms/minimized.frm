VERSION 2.00
Begin Form frmMinimized
   BackColor       =   &H00E0E0E0&
   BorderStyle     =   1  'Fixed Single
   Caption         =   "Minimized"
   ControlBox      =   0   'False
   Height          =   2400
   Left            =   0
   MaxButton       =   0   'False
   ScaleMode       =   3  'Pixel
   Top             =   0
   Width           =   4200
   WindowState     =   1  'Minimized
   Begin Lumaro ledPrice
      Height          =   56
      Left            =   8
      Length          =   24
      Top             =   8
      Width           =   168
   End
   Begin TextBox txtNote
      Height          =   60
      Left            =   8
      MultiLine       =   -1  'True
      ScrollBars      =   2  'Vertical
      TabIndex        =   0
      Text            =   "Two lines of text in a box that wraps them"
      Top             =   72
      Width           =   160
   End
   Begin CheckBox chkOn
      Alignment       =   1  'Right Justify
      Caption         =   "On"
      Height          =   17
      Left            =   184
      TabIndex        =   1
      Top             =   8
      Value           =   2  'Grayed
      Width           =   80
   End
   Begin Shape shpRing
      BorderColor     =   &H000000FF&
      BorderWidth     =   3
      Height          =   40
      Left            =   184
      Shape           =   2  'Oval
      Top             =   40
      Width           =   72
   End
   Begin Line linRule
      BorderStyle     =   2  'Dash
      X1              =   176
      X2              =   264
      Y1              =   100
      Y2              =   100
   End
   Begin ComboBox cboSize
      Height          =   21
      Left            =   184
      Style           =   2  'Dropdown List
      TabIndex        =   2
      Top             =   108
      Width           =   80
   End
End
