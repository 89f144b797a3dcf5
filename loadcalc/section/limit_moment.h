#pragma once

// Limit bending moment of a reinforced-concrete T-beam by the strength of its normal section, with the
// protocol of every step. Widths are across, depths down from the top of the beam, all in metres.

#include <QString>
#include <QStringList>

struct TLimitMomentSection
{
    double H = 0;          // beam height h
    double B = 0;          // flange width b
    double TRoot = 0;      // flange thickness at the rib t_root
    double TEnd = 0;       // flange thickness at the end of the cantilever t_end
    double BwTop = 0;      // rib thickness at the top
    double BwBot = 0;      // and at the bottom
    double S = 0;          // horizontal size of the top swell on each side
    double Hs = 0;         // its vertical size
    double Hb = 0;         // full height of the bottom bracket
    double Rb = 0;         // design resistance of concrete, MPa
    double Rs = 0;         // and of reinforcement, MPa
    double As = 0;         // lower working reinforcement of the rib, m2
    double AsDistance = 0; // a_s, from the bottom to its centroid
};

// The limit moment in MN·m, rounded to 4 decimals. The protocol lines ("<html>" to "</html>") go to
// `protocol` when given; after an error the closing lines are still added. A zero divisor raises
// Exception whose message names the value.
double CalcLimitMoment(const TLimitMomentSection &section, QStringList *protocol);

// With writeProtocol, "Protocol.htm" is written anew into LimitMomentProtocolFolder(), also after an
// error (the error is raised after the file is closed); a file that cannot be written raises Exception.
double CalcLimitMoment(bool writeProtocol, const TLimitMomentSection &section);

// The folder of the HTML documents of the settings (the per-user one, owner-only, when none is set), made ready as
// for every HTML document (never a link), and the protocol's path in it.
QString LimitMomentProtocolFolder();
QString LimitMomentProtocolFile();
// Opens the protocol in the desktop's browser (ShellOpenFile, which tests replace); true when accepted.
bool ShowLimitMomentProtocol();
