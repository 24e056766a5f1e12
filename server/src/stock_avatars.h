#pragma once
// The stock avatars a user may pick, and the picture shown for a user who has none. All are small
// PNGs drawn once at start, so the server needs no image files.
#include <string>
#include <vector>

namespace olva {

struct StockAvatar {
  std::string id;
  std::string name;
  std::string png;
};

class StockAvatars {
 public:
  StockAvatars();
  const std::vector<StockAvatar>& all() const { return stock_; }
  const StockAvatar* find(const std::string& id) const;
  const std::string& placeholder_png() const { return placeholder_; }

 private:
  std::vector<StockAvatar> stock_;
  std::string placeholder_;
};

}  // namespace olva
