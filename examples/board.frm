VERSION 2.00
Begin Form Board
   Caption         =   "Departures"
   ClientHeight    =   4440
   ClientLeft      =   1080
   ClientTop       =   1500
   ClientWidth     =   4080
   Height          =   4845
   Left            =   1020
   Top             =   1155
   Width           =   4200
   Begin Frame fraPlatforms
      Caption         =   "Platforms"
      Height          =   3135
      Left            =   120
      TabIndex        =   0
      Top             =   120
      Width           =   3390
      Begin Lumaro ledRow
         Caption         =   "Platform 1  Northern line"
         Height          =   840
         Index           =   0
         LedType         =   3  ' 3 - Normal
         Left            =   120
         Length          =   30
         Top             =   240
         Width           =   3150
      End
      Begin Lumaro ledRow
         Caption         =   "Platform 2  Delayed"
         Flash           =   -1  'True
         Height          =   840
         Index           =   1
         LedType         =   3  ' 3 - Normal
         Left            =   120
         Length          =   30
         Top             =   1200
         Width           =   3150
      End
      Begin Lumaro ledRow
         Caption         =   "Platform 3  Coastal express"
         Height          =   840
         Index           =   2
         LedType         =   3  ' 3 - Normal
         Left            =   120
         Length          =   30
         Top             =   2160
         Width           =   3150
      End
   End
   Begin Lumaro ledNews
      Caption         =   "Welcome to the station"
      Height          =   840
      LedType         =   1  ' 1 - Mono
      Left            =   240
      Length          =   30
      Top             =   3360
      Width           =   3150
   End
End
