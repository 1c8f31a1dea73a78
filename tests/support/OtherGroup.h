#pragma once
// A group other than this process's own that it may give its files: any
// group for root, else one of its supplementary groups; none when it has no
// other.

#include <algorithm>
#include <grp.h>
#include <optional>
#include <unistd.h>
#include <vector>

inline std::optional<gid_t> otherSettableGroup()
{
    const gid_t own = getegid();
    std::optional<gid_t> other;
    if (geteuid() == 0) {
        setgrent();
        while (const group* g = getgrent()) {
            if (g->gr_gid != own) {
                other = g->gr_gid;
                break;
            }
        }
        endgrent();
        return other;
    }
    std::vector<gid_t> groups(std::max(getgroups(0, nullptr), 0));
    groups.resize(std::max(getgroups(int(groups.size()), groups.data()), 0));
    for (gid_t g : groups)
        if (g != own)
            return g;
    return other;
}
