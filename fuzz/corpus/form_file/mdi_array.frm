VERSION 2.00
Begin MDIForm mdiMain 
   Caption         =   "Stock"
   Begin PictureBox picStatus 
      Align           =   2  'Align Bottom
      Begin Lumaro ledRow 
         Index           =   0
         Flash           =   1
      End
      Begin Lumaro ledRow 
         Index           =   &H1
      End
   End
End
Sub MDIForm_Load ()End Sub