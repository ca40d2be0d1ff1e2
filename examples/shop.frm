VERSION 2.00
Begin Form Form1
   Caption         =   "Form1"
   Height          =   1470
   Left            =   0
   Top             =   0
   Width           =   4560
   Begin Lumaro Lumaro1
      Caption         =   "Open 9 to 5"
      Enabled         =   -1  'True
      Flash           =   0  'False
      Height          =   840
      LedType         =   3  ' 3 - Normal
      Left            =   120
      Length          =   40
      Top             =   120
      Visible         =   -1  'True
      Width           =   4200
   End
End
