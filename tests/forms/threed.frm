VERSION 2.00
Begin Form frmThreeD
   BackColor       =   &H00C0C0C0&
   Caption         =   "Shop window"
   ClientHeight    =   3600
   ClientLeft      =   1200
   ClientTop       =   1500
   ClientWidth     =   5400
   Height          =   4005
   Left            =   1140
   ScaleHeight     =   3600
   ScaleWidth      =   5400
   Top             =   1155
   Width           =   5520
   Begin SSPanel pnlSign
      Alignment       =   0  'Left Justify - TOP
      BevelInner      =   1  'Inset
      BevelOuter      =   2  'Raised
      BevelWidth      =   2
      BorderWidth     =   2
      Caption         =   ""
      Height          =   1080
      Left            =   120
      Top             =   120
      Width           =   5160
      Begin Lumaro ledShop
         Caption         =   "Open"
         Height          =   840
         LedType         =   3  ' 3 - Normal
         Left            =   120
         Length          =   30
         Top             =   120
         Width           =   4920
      End
   End
   Begin SSFrame fraChoice
      Caption         =   "Look"
      Font3D          =   1  'Raised w/light shading
      Height          =   1335
      Left            =   120
      Top             =   1320
      Width           =   2535
      Begin SSOption optRed
         Caption         =   "Red"
         Height          =   255
         Left            =   120
         TabIndex        =   1
         Top             =   360
         Value           =   -1  'True
         Width           =   1095
      End
      Begin SSOption optMono
         Caption         =   "Mono"
         Height          =   255
         Left            =   120
         TabIndex        =   2
         Top             =   720
         Width           =   1095
      End
      Begin SSCheck chkFlash
         Caption         =   "Flash"
         Height          =   255
         Left            =   1320
         TabIndex        =   3
         Top             =   360
         Value           =   -1  'True
         Width           =   1095
      End
      Begin SSCheck chkQuiet
         Caption         =   "Quiet"
         Enabled         =   0   'False
         Height          =   255
         Left            =   1320
         TabIndex        =   4
         Top             =   720
         Width           =   1095
      End
   End
   Begin SSPanel pnlProgress
      FloodColor      =   &H00800000&
      FloodPercent    =   40
      FloodType       =   1  'Left To Right
      Height          =   375
      Left            =   2760
      Top             =   1440
      Width           =   2520
   End
   Begin SSPanel pnlStatus
      Alignment       =   1  'Left Justify - MIDDLE
      BevelOuter      =   1  'Inset
      Caption         =   "Ready"
      Font3D          =   3  'Inset w/light shading
      Height          =   375
      Left            =   2760
      Outline         =   -1  'True
      Top             =   1920
      Width           =   2520
   End
   Begin SSCommand cmdGo
      Caption         =   "&Go"
      Font3D          =   2  'Raised w/heavy shading
      Height          =   495
      Left            =   120
      TabIndex        =   0
      Top             =   2880
      Width           =   1215
   End
   Begin SSRibbon rbnA
      Height          =   495
      Left            =   1440
      Top             =   2880
      Value           =   -1  'True
      Width           =   495
   End
   Begin SSRibbon rbnB
      Height          =   495
      Left            =   1920
      Top             =   2880
      Width           =   495
   End
   Begin MhGauge gauVolume
      Height          =   735
      Left            =   2760
      Top             =   2400
      Width           =   2520
      Begin SSCheck chkInside
         Caption         =   "Inside"
         Height          =   255
         Left            =   120
         Top             =   360
         Width           =   1095
      End
   End
End
