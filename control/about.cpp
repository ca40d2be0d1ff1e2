// The dialog procedure of the About box. The box itself comes from the
// module's "ABOUT" dialog template; the procedure only ends it, with 1, for
// the OK button (also reported for Enter) and the cancel command (Esc, or
// Close on the system menu).
#include "control.h"

BOOL AboutDlgProc(HWND hDlg, UINT msg, WPARAM wp, LPARAM /*lp*/)
{
    switch (msg) {
    case 0x0110:  // the box is being initialised: the system focuses OK
        return 1;
    case 0x0111:  // a command: any other command leaves the box open
        if (wp == 1 || wp == 2)
            EndDialog(hDlg, 1);
        return 1;
    default:
        return 0;
    }
}

VK_EXPORT BOOL ABOUTDLGPROC(HWND hDlg, UINT msg, WPARAM wp, LPARAM lp)
{
    return AboutDlgProc(hDlg, msg, wp, lp);
}
