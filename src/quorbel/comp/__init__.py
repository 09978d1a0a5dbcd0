"""Native computational core of quorbel: extension modules over TESMAL."""
