#pragma once

// The force classes of the load models, each with its two formulas: the mid-span moment of a simply supported span
// and the coefficient of the sine series of the grillage solution.

class TAnyPower
{
public:
    virtual ~TAnyPower() = default;

    virtual double GetMoment(double spanLength, double offsetX) const = 0;
    virtual double GetSeriesTerm(int k, double spanLength, double flangeWidth, double offsetX) const = 0;
};

// A concentrated force of Value kN at X along the span and Y across it, from the left edge of its load.
class TPower : public TAnyPower
{
public:
    TPower(double x, double y, double value)
        : X(x)
        , Y(y)
        , Value(value)
    {}

    double GetMoment(double spanLength, double offsetX) const override;
    double GetSeriesTerm(int k, double spanLength, double flangeWidth, double offsetX) const override;

    double X;
    double Y;
    double Value;
};

// Value kN/m over a length X centred at mid-span; X outside 0 <= X < L (the models use -1) means the whole span.
// The load's OffsetX does not move it.
class TDivided : public TPower
{
public:
    using TPower::TPower;

    double GetMoment(double spanLength, double offsetX) const override;
    double GetSeriesTerm(int k, double spanLength, double flangeWidth, double offsetX) const override;
};
