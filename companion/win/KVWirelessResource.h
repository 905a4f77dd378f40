// Resource ids of KVWireless.dll (shared by KVWireless.rc and the window code).
#pragma once

#define IDD_WIRELESS_PAIRING 100

#define IDC_WL_RECEIVER_GROUP 1000
#define IDC_WL_NAME_LABEL 1001
#define IDC_WL_NAME 1002
#define IDC_WL_ID_LABEL 1003
#define IDC_WL_ID 1004
#define IDC_WL_VERSION_LABEL 1005
#define IDC_WL_VERSION 1006
#define IDC_WL_PEN_GROUP 1010
#define IDC_WL_PEN 1011
#define IDC_WL_STATUS 1012
#define IDC_WL_PROGRESS 1013
#define IDC_WL_PAIR 1014
#define IDC_WL_UNPAIR 1015
