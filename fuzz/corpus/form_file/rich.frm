VERSION 2.00
Begin Form Form1 
   Caption         =   "My ""LED"" form"
   ClientHeight    =   4020
   BackColor       =   &H00C0C0C0&
   Icon            =   FORM1.FRX:0000
   ' a comment the host keeps
   Begin Frame Frame1
      Caption         =   "Frame1"
      Begin Lumaro Lumaro2
         Flash           =   -1  'True
      End
   End
   Begin Lumaro Lumaro1
	LedType=1  ' 1 - Mono
      Sparkle         =   3

   End
End
Option Explicit

Sub Form_Load ()
    Lumaro1.Caption = "Hi"
End Sub
