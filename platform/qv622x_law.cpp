#include "platform/qv622x_law.h"

#include <algorithm>
#include <cmath>

Sim622xTable sim622xTable(bool dType) { return dType ? sim622xDType : sim622xAType; }

double sim622xWattsPerEntry() {
    const double fullScaleWatts = std::pow(10.0, (sim622xFullScaleDbm - 30.0) / 10.0);
    return fullScaleWatts / (std::ldexp(1.0, 47) - 1.0) * std::ldexp(1.0, 15);
}

// Segment 0 whole, then each segment's points above the one below it (its
// points 17..64).
Sim622xLaw::Sim622xLaw(Sim622xTable table) {
    if (table == nullptr) return;
    for (int s = 0; s < SIM_622X_SEGMENTS; ++s)
        for (int i = s == 0 ? 0 : 17; i < SIM_622X_POINTS; ++i) {
            x_.push_back(static_cast<double>(i) * static_cast<double>(uint64_t(1) << (33 + 2 * s)));
            p_.push_back(table[s][i]);
        }
}

double Sim622xLaw::power(double x) const {
    if (!valid() || x <= 0.0) return 0.0;
    if (x >= x_.back()) return p_.back();
    const size_t i = static_cast<size_t>(std::upper_bound(x_.begin(), x_.end(), x) - x_.begin()) - 1;
    return p_[i] + (x - x_[i]) / (x_[i + 1] - x_[i]) * (p_[i + 1] - p_[i]);
}

double Sim622xLaw::detector(double p) const {
    if (!valid() || !(p > 0.0)) return 0.0;
    if (p >= p_.back()) return x_.back();
    const size_t i = static_cast<size_t>(std::upper_bound(p_.begin(), p_.end(), p) - p_.begin()) - 1;
    return x_[i] + (p - p_[i]) / (p_[i + 1] - p_[i]) * (x_[i + 1] - x_[i]);
}
